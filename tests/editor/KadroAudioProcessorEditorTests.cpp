#include <gtest/gtest.h>

#include "core/KadroAudioProcessor.h"
#include "data/KitTestFolder.h"
#include "editor/EmbeddedFonts.h"

namespace
{
    // Share of pixels in an area that differ from the colour at its corner.
    float inkIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        const auto background = image.getPixelAt (area.getX(), area.getY());
        int differing = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                differing += image.getPixelAt (x, y) != background ? 1 : 0;

        return (float) differing / (float) (area.getWidth() * area.getHeight());
    }
}

TEST (KadroAudioProcessorEditor, OpensAt960By518AndShowsTheProductName)
{
    KitTestFolder folder;
    KadroAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 518);

    // As a host does: the editor in a window of its own on the display.
    editor->addToDesktop (0);
    editor->setVisible (true);
    EXPECT_TRUE (editor->isOnDesktop());

    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_GT (inkIn (snapshot, { 380, 220, 200, 80 }), 0.02f) << "the name is drawn in the middle";
    EXPECT_EQ (inkIn (snapshot, { 0, 0, 200, 100 }), 0.0f) << "the corner stays plain";

    editor->removeFromDesktop();
    processor.editorBeingDeleted (editor.get());
}

TEST (KadroAudioProcessorEditor, TextComesFromTheEmbeddedFonts)
{
    const auto font = EmbeddedFonts::font (20.0f, true);
    EXPECT_EQ (font.getTypefaceName(), "DejaVu Sans");
    EXPECT_GT (font.getStringWidthFloat ("Kadro"), 10.0f);
    EXPECT_EQ (EmbeddedFonts::regular()->getName(), "DejaVu Sans");
}
