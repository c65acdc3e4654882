/*
 * Feeds damaged and odd documents to the sections reader, the sequence reader and the strict
 * project check. One test takes its texts from a table of hand-written extremes, the other from
 * random edits of one valid document, and both pass each text to a shared helper. The helper
 * copies each reader's output before the call and compares after a refusal, so a partial write
 * shows up. Whether a given text is accepted is not asserted, only that the readers stay
 * consistent with it.
 */
#include <gtest/gtest.h>

#include "data/PortableProjectValidation.h"
#include "kit/platform/SafeJson.h"
#include "data/SectionsJson.h"

namespace
{
// Nested hits, chances, a repeat count and a mode that is not the default are included so that
// random edits reach many branches of the readers.
const juce::String wellFormed = R"({"activeSectionIndex": 1, "sectionPlaybackMode": "advanceSections", "sections": [
  {"name": "A", "speed": 2, "humanize": 10, "drift": 0, "chaos": 0,
   "sequence": [{"name": "P", "repeatCount": 2, "instruments": {"BD": "x...x...x...x...", "SN": "....[gx]..a....9..."},
                 "probabilities": {"BD": [100, 95, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 5]}}]},
  {"name": "B", "speed": 4, "humanize": 0, "drift": 100, "chaos": 50,
   "sequence": [{"name": "Q", "instruments": {"CH": "x.x.x.x.x.x.x.x."}}]}]})";

/** Every reader on one text: they may refuse it, but must not crash, and a refusal leaves
    their output as it was. A project the strict check accepts must also read. */
void readEverything (const juce::String& text)
{
    SongMode::SectionedProject project;
    // Two sections are put in first, because an output that starts empty could not show that a
    // refusing reader had cleared it.
    project.sections.resize (2);
    const auto projectBefore = project;
    juce::String error;
    if (! parseSectionsJson (project, text, error))
    {
        EXPECT_FALSE (error.isEmpty());
        EXPECT_EQ (project, projectBefore);
    }
    else
    {
        EXPECT_FALSE (project.sections.empty()) << "the reader cleans up the song";
    }

    SongMode::SongChain chain;
    chain.patterns.resize (1);
    const auto chainBefore = chain;
    if (! parseSequenceJson (chain, text, error))
    {
        EXPECT_EQ (chain, chainBefore);
    }

    juce::var value;
    if (SafeJson::parse (text, value).wasOk())
    {
        // The promise runs one way: what the strict check accepts must read, but the reader may
        // accept more. The value is written out again first, so the writer is exercised as well.
        if (validatePortableProject (value).wasOk())
        {
            SongMode::SectionedProject strict;
            EXPECT_TRUE (parseSectionsJson (strict, SafeJson::toJsonText (value, true), error)) << error;
        }
    }
}
} // namespace

TEST (ProjectDocumentsMalformed, OddValuesInEveryPlaceAreSurvived)
{
    // The numbers sit at type limits: 1e400 is beyond a double, and 18446744073709551617 is 2^64 +
    // 1, which a cut to 64 bits would turn into 1. The 63 and 64 nested objects differ by one
    // level, and the last text has an unpaired surrogate escape in a name.
    const juce::String cases[] = {
        R"({"sections": [{"name": {}, "speed": [], "humanize": "lots", "drift": null, "chaos": true, "sequence": []}]})",
        R"({"sections": [{"speed": 1e400, "humanize": -1e400, "sequence": []}], "activeSectionIndex": 1e300})",
        R"({"sections": [{"sequence": []}], "activeSectionIndex": -9223372036854775808})",
        R"({"sections": [{"sequence": []}], "activeSectionIndex": 18446744073709551617})",
        R"({"sections": [{"sequence": [{"instruments": {"BD": {}, "SN": [], "CH": 5, "OH": null}}]}]})",
        R"({"sections": [{"sequence": [{"instruments": {"BD": "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["}}]}]})",
        R"({"sections": [{"sequence": [{"instruments": {"BD": "x"}, "probabilities": {"BD": {"0": 50}}}]}]})",
        R"({"sections": [{"sequence": [{"name": "\u0000\u0001", "instruments": {"BD": "\u0000x"}}]}]})",
        R"({"sections": [{"sequence": [{"repeatCount": 1e400, "instruments": {}}]}]})",
        R"({"sections": [{"repeatCount": -0.0, "sequence": []}]})",
        R"({"sequence": [{"instruments": {"SN": "x", "CL": "a", "RS": "g"}, "note_layers": {"BD": [1e400, -1, 300]}}]})",
        "{\"sections\": [" + juce::String::repeatedString (R"({"sequence": []},)", 500) + R"({"sequence": []}]})",
        juce::String::repeatedString ("{\"a\":", 63) + "1" + juce::String::repeatedString ("}", 63),
        juce::String::repeatedString ("{\"a\":", 64) + "1" + juce::String::repeatedString ("}", 64),
        juce::String::fromUTF8 ("\xef\xbb\xbf") + wellFormed,
        wellFormed.replace ("\"A\"", "\"A\\uD800\""),
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.substring (0, 120));
        readEverything (text);
    }
}

TEST (ProjectDocumentsMalformed, MutatedDocumentsAreReadOrRefusedCleanly)
{
    // A fixed seed keeps the sweep the same on every run; each case cuts, drops, doubles
    // or replaces a few bytes of a valid document.
    juce::Random random (20261216);
    const auto source = wellFormed.toStdString();
    const char replacements[] = "{}[]\",:0123456789-.eE xga[]\\\x01";   // ASCII: the text stays valid UTF-8

    for (int i = 0; i < 3000; ++i)
    {
        auto text = source;
        const int edits = 1 + random.nextInt (4);

        // A cut at position 0 empties the text, and a random position needs a range above zero, so
        // the edits stop there. The empty text is still read.
        for (int e = 0; e < edits && ! text.empty(); ++e)
        {
            // The position is below the size, so erase and substr cannot throw, and a count that
            // runs past the end is shortened to what is left.
            const auto at = (size_t) random.nextInt ((int) text.size());
            switch (random.nextInt (4))
            {
                case 0:  text.resize (at); break;
                case 1:  text.erase (at, 1 + (size_t) random.nextInt (8)); break;
                case 2:  text.insert (at, text.substr (at, 1 + (size_t) random.nextInt (16))); break;
                // The array size includes the closing zero of the literal, so one is taken off to
                // draw from the listed characters only.
                default: text[at] = replacements[random.nextInt ((int) sizeof (replacements) - 1)]; break;
            }
        }

        SCOPED_TRACE (text);
        readEverything (juce::String::fromUTF8 (text.data(), (int) text.size()));
    }
}
