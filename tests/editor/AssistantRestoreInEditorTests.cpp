#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "bridge/BridgeHarness.h"
#include "core/KadroAudioProcessor.h"
#include "core/ProcessorBridge.h"

// The assistant and the user on one song: the assistant adds a section through the bridge,
// the user clicks it on the section strip, the assistant takes its change back.

TEST (AssistantInEditor, UndoAfterTheUserClickedTheSectionTheAssistantAdded)
{
    using ostrel::testing::expectOk;

    EditorHarness e;
    auto& processor = e.processor();
    ostrel::testing::BridgeHarness assistant { false };
    assistant.makeConfig = [&processor] (const juce::File& root)
    {
        auto config = ProcessorBridge::makeConfig (processor);
        config.rootPath = root;
        return config;
    };
    assistant.start();

    auto& strip = e.editor->getSectionStrip();
    const auto sectionCount = [&strip] { return (int) strip.getProject().sections.size(); };
    const auto clickTile = [&] (int section)
    {
        e.click (strip, strip.sectionTileBounds (section).getCentre());
        ASSERT_TRUE (e.pumpUntil ([&] { return processor.patternEngine.getActiveSectionIndex() == section; }));
    };

    auto project = assistant.askOperation ("get_json")["project"];
    auto chorus = project["sections"][0].clone();
    chorus.getDynamicObject()->setProperty ("name", "Chorus");
    auto sections = *project["sections"].getArray();
    sections.add (chorus);
    project.getDynamicObject()->setProperty ("sections", sections);
    expectOk (assistant.setJson (project));
    ASSERT_TRUE (e.pumpUntil ([&] { return sectionCount() == 2; }));

    clickTile (1);
    clickTile (0);
    clickTile (1);

    const auto undone = assistant.undo();
    expectOk (undone);
    EXPECT_EQ (undone["project"]["sections"].size(), 1);
    EXPECT_EQ ((int) undone["project"]["activeSectionIndex"], 0);
    EXPECT_TRUE (e.pumpUntil ([&] { return sectionCount() == 1; }));
    EXPECT_EQ (processor.patternEngine.getActiveSectionIndex(), 0);
    EXPECT_EQ (assistant.engine().getUndoStack().size(), 0u);

    assistant.bridge.reset();   // its callbacks reach the processor
}
