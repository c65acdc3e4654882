/*
 * Checks how the JSON panel sorts a text into project, sequence or pattern, hands the parsed
 * result to one of three callbacks, and stays open with a reason when the text or the receiver
 * says no. JsonOnDesktop plays the receiver: it records what arrives, or refuses everything while
 * refusal is set. Applying and pasting are tested apart because their rules differ, as with "{}",
 * which apply accepts as a pattern and paste does not recognise. The remaining tests cover the
 * size bound when pasting into the field, the layout and the keys.
 */
#include <gtest/gtest.h>

#include "core/model/SongMode.h"
#include "overlays/OverlayLook.h"
#include "overlays/OverlayTestSupport.h"
#include "overlays/SongJsonOverlay.h"

using namespace overlaytest;

namespace
{
    /** What reached the editor through the three callbacks. */
    struct Applied
    {
        // The callbacks fill this struct by position, so the order of the fields counts: kind,
        // sectionName, project, chain, pattern. An empty kind means that nothing was accepted.
        juce::String kind, sectionName;
        SongMode::SectionedProject project;
        SongMode::SongChain chain;
        Kadro::PatternData pattern;
    };

    struct JsonOnDesktop
    {
        JsonOnDesktop()
        {
            canvas.addChildComponent (overlay);
            overlay.onApplyProject = [this] (const SongMode::SectionedProject& p) { return take ({ "project", {}, p, {}, {} }); };
            overlay.onApplySequence = [this] (const SongMode::SongChain& c, const juce::String& s) { return take ({ "sequence", s, {}, c, {} }); };
            overlay.onApplyPattern = [this] (const Kadro::PatternData& p, const juce::String& s) { return take ({ "pattern", s, {}, {}, p }); };
        }

        // The returned result steers the overlay: ok closes the panel, a failure keeps it open
        // with this text. A refused record is not stored, so kind stays empty.
        juce::Result take (Applied record)
        {
            if (refusal.isNotEmpty())
                return juce::Result::fail (refusal);

            applied = std::move (record);
            return juce::Result::ok();
        }

        // Clears the last record first, so that a rejected text cannot pass with the result of the
        // one before. showDocument brings the panel back after a success has hidden it. The mode
        // is 1 for all texts, so the kind is found from the text and not from the mode.
        void applyText (const juce::String& text)
        {
            applied = {};
            overlay.showDocument (1, text);
            overlay.apply();
        }

        juce::Colour outline() { return overlay.getEditor().findColour (juce::TextEditor::outlineColourId); }

        juce::Component canvas;
        SongJsonOverlay overlay;
        DesktopWindow window { canvas };
        Applied applied;
        juce::String refusal;   // what the editor answers, when it refuses
    };

    // rows is pasted in as raw JSON and must be a complete value, such as {"BD": "x"}. The blanks
    // around Verse are there to be trimmed: the sequence case expects "Verse".
    juce::String onePatternChain (const juce::String& rows)
    {
        return R"({"section": "  Verse  ", "sequence": [{"name": "Groove", "instruments": )" + rows + "}]}";
    }

    // The section gets no name here, yet the written text contains "Section 1", which the last
    // test looks for.
    juce::String defaultProjectText()
    {
        SongMode::SectionedProject project;
        project.sections.emplace_back();
        Kadro::PatternData init;
        init.name = "Init";
        init.section = "Basic Patterns";
        project.sections[0].sequence.push_back (init);
        return project.toJsonText (false);
    }

    // Builds a valid project with count sections named S0, S1 and so on. The comma goes before
    // every item but the first, so sectionsText (2) has exactly one between S0 and S1.
    juce::String sectionsText (int count)
    {
        juce::String text (R"({"sections": [)");
        for (int i = 0; i < count; ++i)
            text << (i > 0 ? "," : "") << R"({"name": "S)" << i << R"(", "sequence": [{"instruments": {"BD": "x"}}]})";
        return text + "]}";
    }
}

TEST (SongJsonOverlay, ApplyClassifiesTheTextAndShowsWhyNot)
{
    JsonOnDesktop o;
    const auto project = defaultProjectText();

    struct Case { const char* label; juce::String text; const char* kind; juce::String error; juce::String section; };
    // Several rows pin down a choice. With both keys present, "sections" wins over "sequence". A
    // text of 20000 open brackets must end as a syntax error and not exhaust the stack. The text
    // over 4 MiB is valid JSON of 28 characters followed by 4194304 blanks, so its size alone is
    // at fault. 33 and 32 sections stand on either side of the limit.
    const Case cases[] = {
        { "not JSON",          "{nope",                                            "", "Invalid JSON syntax.", "" },
        { "empty",             "   ",                                              "", "Invalid JSON syntax.", "" },
        { "deep nesting",      juce::String::repeatedString ("[", 20000),          "", "Invalid JSON syntax.", "" },
        { "root array",        "[1, 2]",                                           "", "Root JSON must be an object.", "" },
        { "sections",          project,                                            "project", "", "" },
        { "bad sections",      R"({"sections": 5})",                               "", "Project Error: Missing or invalid 'sections' array.", "" },
        { "both keys",         project.replaceFirstOccurrenceOf ("{", R"({"sequence": [],)"), "project", "", "" },
        { "sequence",          onePatternChain (R"({"BD": "x...x...x...x..."})"),  "sequence", "", "Verse" },
        { "bad repeat",        R"({"sequence": [{"name": "A", "repeatCount": 9}]})", "", "Sequence Error: Pattern repeatCount must be an integer from 1 to 8.", "" },
        { "bad chances",       R"({"instruments": {"BD": "x"}, "probabilities": {"BD": [7]}})", "", "probabilities must contain one percentage per step.", "" },
        { "pattern",           R"({"name": "Hit", "section": " Fills ", "instruments": {"SN": "....x.......x..."}})", "pattern", "", "Fills" },
        { "empty object",      "{}",                                               "pattern", "", "" },
        { "over 4 MiB",        R"({"instruments": {"CH": "x"}})" + juce::String::repeatedString (" ", 4 << 20), "", "JSON text is too large (over 4 MB).", "" },
        { "33 sections",       sectionsText (33),                                  "", "Project Error: A song holds at most 32 sections.", "" },
        { "32 sections",       sectionsText (32),                                  "project", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        o.applyText (c.text);
        EXPECT_EQ (o.applied.kind, c.kind);
        EXPECT_EQ (o.overlay.getStatusLabel().getText(), c.error);
        EXPECT_EQ (o.overlay.isVisible(), juce::String (c.kind).isEmpty()) << "the panel stays open exactly on failure";
        EXPECT_EQ (o.applied.sectionName, c.section);

        if (juce::String (c.kind).isEmpty())
        {
            // The error outline is the theme's red, adjusted to a contrast of 4.5 against
            // surface0. The test computes it the same way, so a changed palette does not break it.
            EXPECT_EQ (o.outline(), OverlayLook::ensureContrast (OverlayLook::get (OverlayLook::Role::red),
                                                                 OverlayLook::get (OverlayLook::Role::surface0), 4.5f));
        }
    }

    // what was handed on
    o.applyText (project);
    ASSERT_EQ (o.applied.project.sections.size(), 1u);
    EXPECT_EQ (o.applied.project.sections[0].sequence[0].name, "Init");
    o.applyText ("{}");
    EXPECT_TRUE (o.applied.pattern.instruments.empty());
    o.applyText (onePatternChain (R"({"BD": "x...x...x...x..."})"));
    ASSERT_EQ (o.applied.chain.patterns.size(), 1u);
    EXPECT_EQ (o.applied.chain.patterns[0].name, "Groove");

    // what the editor refuses keeps the panel open with the editor's own reason
    o.refusal = "Each Kadro instrument row must contain exactly 16 valid steps";
    // One text of each kind, so the refusal comes back through all three callbacks. The last
    // literal is wrapped in juce::String because the items of a braced list in a for loop must
    // share one type.
    for (const auto& text : { project, onePatternChain (R"({"BD": "x..."})"), juce::String (R"({"name": "Hit", "instruments": {"SN": "x"}})") })
    {
        SCOPED_TRACE (text);
        o.applyText (text);
        EXPECT_EQ (o.applied.kind, "");
        EXPECT_TRUE (o.overlay.isVisible());
        EXPECT_EQ (o.overlay.getStatusLabel().getText(), o.refusal);
        EXPECT_EQ (o.outline(), OverlayLook::ensureContrast (OverlayLook::get (OverlayLook::Role::red),
                                                             OverlayLook::get (OverlayLook::Role::surface0), 4.5f));
    }
}

TEST (SongJsonOverlay, PasteTakesOnlyRecognisedTextOfBoundedSize)
{
    struct Case { const char* label; juce::String text; bool recognised; };
    // Paste is stricter than apply: "{}" and an empty sequence are not recognised. The two deep
    // texts have a million characters each (200000 times 5, and 1000000 times 1), well below 4
    // MiB, so it is not their size that rejects them.
    const Case cases[] = {
        { "project",               defaultProjectText(),                                       true },
        { "sections not a list",   R"({"sections": 5})",                                       false },
        { "chain",                 onePatternChain (R"({"BD": "x"})"),                         true },
        { "empty chain",           R"({"sequence": []})",                                      false },
        { "33 sections",           sectionsText (33),                                          false },
        { "one-row pattern",       R"({"instruments": {"CH": "x.x.x.x.x.x.x.x."}})",           true },
        { "rows not an object",    R"({"instruments": ["x"]})",                                false },
        { "unreadable rows",       R"({"instruments": {"ZZ": "x"}})",                          false },
        { "bad chances",           R"({"instruments": {"BD": "x"}, "probabilities": 3})",      false },
        { "empty object",          "{}",                                                       false },
        { "not JSON",              "hello",                                                    false },
        { "deep",                  juce::String::repeatedString ("{\"a\":", 200000),           false },
        { "a million brackets",    juce::String::repeatedString ("[", 1000000),                 false },
        { "over 4 MiB",            R"({"instruments": {"CH": "x"}})" + juce::String::repeatedString (" ", 4 << 20), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SongJsonOverlay::isRecognizedJson (c.text), c.recognised) << c.label;

    // through the real clipboard of the X server
    JsonOnDesktop o;
    // A refused paste must leave the existing text alone, whatever it is; "keep me" is no JSON
    // either.
    o.overlay.showDocument (2, "keep me");
    juce::SystemClipboard::copyTextToClipboard ("not json at all");
    o.overlay.pasteFromClipboard();
    EXPECT_EQ (o.overlay.getEditor().getText(), "keep me");
    EXPECT_EQ (o.overlay.getStatusLabel().getText(), "Clipboard JSON is not recognized by Kadro.");
    // Remembers the outline of the error state, to show below that an accepted paste also takes
    // the colour back.
    const auto red = o.outline();

    const juce::String pattern = R"({"instruments": {"CH": "x.x.x.x.x.x.x.x."}})";
    juce::SystemClipboard::copyTextToClipboard (pattern);
    o.overlay.pasteFromClipboard();
    EXPECT_EQ (o.overlay.getEditor().getText(), pattern);
    EXPECT_EQ (o.overlay.getStatusLabel().getText(), "");
    EXPECT_NE (o.outline(), red);
    EXPECT_EQ (o.applied.kind, "") << "pasting applies nothing";
}

TEST (SongJsonOverlay, CtrlVIntoTheFieldStaysWithinTheBoundApplyTakes)
{
    JsonOnDesktop o;
    auto& field = o.overlay.getEditor();
    o.overlay.showDocument (2, R"({"instruments": {"BD": "x"}})");
    // The object has 28 characters and the end of the range is exclusive, so 23 to 26 covers the
    // three characters of "x" with its quotes.
    field.setHighlightedRegion ({ 23, 26 });   // "\"x\"" selected

    // the field's own paste (what Ctrl+V runs): too much text leaves the text as it was
    juce::SystemClipboard::copyTextToClipboard (juce::String::repeatedString ("x", (int) SongJsonOverlay::maxPastedBytes));
    field.paste();
    EXPECT_EQ (field.getText(), R"({"instruments": {"BD": "x"}})");
    EXPECT_EQ (o.overlay.getStatusLabel().getText(), "JSON text is too large (over 4 MB).");

    juce::SystemClipboard::copyTextToClipboard (R"("x...x...x...x...")");
    // Selects the same three characters again, so the second paste does not depend on what the
    // refused one did to the selection.
    field.setHighlightedRegion ({ 23, 26 });
    field.paste();
    EXPECT_EQ (field.getText(), R"({"instruments": {"BD": "x...x...x...x..."}})");
    o.overlay.apply();
    EXPECT_EQ (o.applied.kind, "pattern");
    EXPECT_EQ (o.applied.pattern.instruments.size(), 1u);
}

TEST (SongJsonOverlay, LayoutTitleAndHint)
{
    JsonOnDesktop o;
    o.overlay.showDocument (2, defaultProjectText());
    EXPECT_EQ (o.overlay.getTitle(), "JSON Project");
    EXPECT_TRUE (o.overlay.getEditor().hasKeyboardFocus (false));

    struct Case { const char* what; juce::Rectangle<int> actual, expected; };
    // Text field and Close end at the same right edge: 65 + 830 = 895 and 831 + 64 = 895. Status
    // and paste button are centred on the same line, 430 + 16 = 435 + 11 = 446. The hint ends 6 to
    // the left of the paste button, at 752 + 112 = 864.
    const Case cases[] = {
        { "close",  o.overlay.getCloseButton().getBounds(), { 831, 56, 64, 23 } },
        { "apply",  o.overlay.getApplyButton().getBounds(), { 749, 56, 72, 23 } },
        { "text",   o.overlay.getEditor().getBounds(),      { 65, 111, 830, 311 } },
        { "paste",  o.overlay.getPasteButton().getBounds(), { 870, 435, 22, 22 } },
        { "status", o.overlay.getStatusLabel().getBounds(), { 73, 430, 778, 32 } },
        { "hint",   o.overlay.getPasteHint().getBounds(),   { 752, 435, 112, 22 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.what << ": " << c.actual.toString();

    o.overlay.setMode (1);
    EXPECT_EQ (o.overlay.getTitle(), "JSON Patterns");
    // The titles for modes 1 and 7 differ in a single letter: 1 gives the plural, 7 the singular.
    o.overlay.setMode (7);
    EXPECT_EQ (o.overlay.getTitle(), "JSON Pattern");

    // the hint shows while the mouse is over the paste button
    const auto at = o.overlay.getPasteButton().getBounds().getCentre().toFloat();
    o.window.peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, juce::Time::currentTimeMillis());
    pump();
    EXPECT_TRUE (o.overlay.getPasteButton().isOver());
    EXPECT_TRUE (o.overlay.getPasteHint().isVisible());
    // (300, 300) lies inside the text field, clear of the button. The added 50 ms give this move a
    // later time than the first one.
    o.window.peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 300.0f, 300.0f }, {}, 0.0f, 0.0f, juce::Time::currentTimeMillis() + 50);
    pump();
    EXPECT_FALSE (o.overlay.getPasteHint().isVisible());

    // Escape in the field and Close hide it, keeping the text and the error
    o.overlay.showError ("Invalid JSON syntax.");
    // The field has had the focus since showDocument, so Escape arrives there and still has to
    // close the panel. Hiding clears neither the text nor the status.
    o.window.peer().handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    pump();
    EXPECT_FALSE (o.overlay.isVisible());
    EXPECT_EQ (o.overlay.getStatusLabel().getText(), "Invalid JSON syntax.");
    EXPECT_TRUE (o.overlay.getEditor().getText().contains ("Section 1"));
}
