#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/model/InstrumentRow.h"
#include "editor/EditorProjectLibrary.h"
#include "editor/PatternBrowserLists.h"
#include "overlays/ProjectLibraryOverlay.h"

// Every question's title is drawn whole and clear of its buttons, at each scale the window
// allows, measured in the font the question really draws it with. A theme changes colours
// only (the fonts and the layout are the same in each), so the default one stands for all.

namespace
{
    /** The glyphs a paint draws, each with its font and position. */
    class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        struct Glyph
        {
            juce::Font font;
            int number;
            juce::Point<float> at;
        };

        explicit GlyphRecorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

        void drawGlyph (int number, const juce::AffineTransform& t) override
        {
            glyphs.push_back ({ getFont(), number, { t.getTranslationX(), t.getTranslationY() } });
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (number, t);
        }

        std::vector<Glyph> glyphs;
    };

    struct DrawnTitle
    {
        std::vector<int> glyphs, wholeTitle;   // what was drawn, and the whole title in the same font
        juce::Rectangle<float> ink;            // in the question's coordinates
    };

    /** The title as the question's own paint draws it: the glyphs of its largest font (its
        buttons and fields are children and paint themselves). */
    DrawnTitle drawnTitle (juce::Component& question, const juce::String& title)
    {
        juce::Image image (juce::Image::ARGB, question.getWidth(), question.getHeight(), true, juce::SoftwareImageType());
        GlyphRecorder recorder (image);
        {
            juce::Graphics g (recorder);
            question.paint (g);
        }

        float largest = 0.0f;
        for (const auto& glyph : recorder.glyphs)
            largest = std::max (largest, glyph.font.getHeight());

        DrawnTitle drawn;
        juce::Font font;

        for (const auto& glyph : recorder.glyphs)
        {
            if (glyph.font.getHeight() != largest)
                continue;

            font = glyph.font;
            drawn.glyphs.push_back (glyph.number);
            juce::Path outline;
            font.getTypefacePtr()->getOutlineForGlyph (glyph.number, outline);
            const auto ink = outline.getBoundsTransformed (juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight())
                                                               .translated (glyph.at));
            drawn.ink = drawn.ink.isEmpty() ? ink : drawn.ink.getUnion (ink);
        }

        // blanks draw no glyph
        juce::Array<int> whole;
        juce::Array<float> offsets;
        font.getTypefacePtr()->getGlyphPositions (title.removeCharacters (" "), whole, offsets);
        drawn.wholeTitle.assign (whole.begin(), whole.end());

        return drawn;
    }

    void buttonsOf (juce::Component& parent, std::vector<juce::Button*>& found)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->isShowing())
                found.push_back (button);
            buttonsOf (*child, found);
        }
    }

    /** An area of c in the window's pixels, at the window's scale. */
    juce::Rectangle<float> inWindow (EditorHarness& h, juce::Component& c, juce::Rectangle<float> area)
    {
        return { h.toPeer (c, area.getTopLeft()), h.toPeer (c, area.getBottomRight()) };
    }

    juce::Component& confirmation (EditorHarness& h)   { return h.editor->getConfirmationOverlay(); }
    juce::Component& nameDialog (EditorHarness& h)     { return h.editor->getChainNameOverlay(); }
    juce::Component& library (EditorHarness& h)        { return h.editor->getProjectLibrary().getLibraryOverlay(); }
    juce::Component& unsavedProject (EditorHarness& h) { return h.editor->getProjectLibrary().getDirtyOverlay(); }

    /** The user pattern "Mine" saved (again), as the browser lists it. */
    PatternBrowserEntry savedMine (EditorHarness& h)
    {
        auto& engine = h.processor().patternEngine;
        auto mine = rowPattern (BD, "x.x.x.x.x.x.x.x.");
        mine.name = "Mine";
        mine.section = "User";
        return PatternBrowserLists::makeEntry (engine, engine.saveUserPattern (mine, engine.findReplacedUserPattern ("Mine", "User")), "User");
    }

    /** The kit editor asks through the editor's message box. */
    void askAsTheKitEditor (EditorHarness& h, const char* title, const char* first, const char* second)
    {
        h.editor->showMessageBox (juce::MessageBoxOptions().withTitle (title).withMessage ("Are you sure?")
                                                           .withButton (first).withButton (second),
                                  [] (int) {});
    }

    void askUnsavedProject (EditorHarness& h)
    {
        h.editor->getProjectLibrary().getDirtyOverlay().show ("Night Drive", true, "Night Drive Copy", {}, [] { return juce::String(); },
                                                             [] (const juce::String&, const juce::String&) { return juce::String(); }, [] {});
    }

    struct Question
    {
        const char* title;
        std::function<void (EditorHarness&)> ask;      // as the editor's command asks it
        juce::Component& (*shownOn) (EditorHarness&);
    };

    const Question questions[] = {
        { "Replace User Pattern", [] (EditorHarness& h) { savedMine (h); h.editor->getChainCommands().saveUserPattern (0, "Mine", "User"); }, confirmation },
        { "Delete User Pattern", [] (EditorHarness& h) { h.editor->getChainCommands().confirmDeleteUserPattern (savedMine (h), -1, {}); }, confirmation },
        { "Init / Empty", [] (EditorHarness& h) { h.editor->getChainCommands().confirmResetProjectToInit(); }, confirmation },
        { "Delete Section", [] (EditorHarness& h) { h.editor->getSectionCommands().confirmDeleteSection (1); }, confirmation },
        { "Rename Pattern", [] (EditorHarness& h) { h.editor->getSongRow().onRenameSlot (0); }, nameDialog },
        { "Save Pattern", [] (EditorHarness& h) { h.editor->getSongRow().onSaveSlotPattern (0); }, nameDialog },
        { "Rename User Pattern", [] (EditorHarness& h) { h.editor->getChainCommands().showRenameUserPatternDialog (savedMine (h), -1, {}); }, nameDialog },
        { "Rename Section", [] (EditorHarness& h) { h.editor->getSectionStrip().onRenameSection (0); }, nameDialog },
        { "Unsaved kit changes", [] (EditorHarness& h) { askAsTheKitEditor (h, "Unsaved kit changes", "Discard Changes", "Keep Editing"); }, confirmation },
        { "Overwrite kit?", [] (EditorHarness& h) { askAsTheKitEditor (h, "Overwrite kit?", "Save", "Cancel"); }, confirmation },
        { "Delete kit?", [] (EditorHarness& h) { askAsTheKitEditor (h, "Delete kit?", "Delete", "Cancel"); }, confirmation },
        { "Project Library", [] (EditorHarness& h) { h.editor->getProjectLibrary().openProjectLibrary(); }, library },
        { "Unsaved Project", askUnsavedProject, unsavedProject },
        { "Save Project As", [] (EditorHarness& h) { askUnsavedProject (h); h.editor->getProjectLibrary().getDirtyOverlay().enterSaveAs(); }, unsavedProject },
    };
}

TEST (DialogTitles, EveryQuestionsTitleIsWholeAndClearOfItsButtons)
{
    for (const float scale : { 0.5f, 0.75f, 1.0f, 1.5f, 2.0f })
    {
        EditorHarness h (scale);
        h.driver.setSections ({ { rowPattern (BD, "x...x...x...x...") }, { rowPattern (SN, "....x.......x...") } });
        h.editor->refreshAfterProjectChange();

        for (const auto& q : questions)
        {
            SCOPED_TRACE (juce::String (q.title) + " at " + juce::String (scale));
            q.ask (h);
            auto& question = q.shownOn (h);
            ASSERT_TRUE (question.isShowing());

            const auto title = drawnTitle (question, q.title);
            ASSERT_FALSE (title.glyphs.empty());
            EXPECT_EQ (title.glyphs, title.wholeTitle) << "the title is drawn whole";

            const auto ink = inWindow (h, question, title.ink);
            std::vector<juce::Button*> buttons;
            buttonsOf (question, buttons);

            for (auto* button : buttons)
            {
                const auto area = inWindow (h, *button, button->getLocalBounds().toFloat());
                EXPECT_FALSE (area.intersects (ink)) << button->getButtonText() << " at " << area.toString()
                                                     << " covers the title at " << ink.toString();
            }

            h.key (juce::KeyPress::escapeKey);
            ASSERT_TRUE (h.pumpUntil ([&] { return ! question.isVisible(); })) << "Escape closes it";
        }
    }
}
