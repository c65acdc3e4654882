/*
 * Tests how names from outside are turned into files. childFileFor joins a folder and a name to a
 * direct child, or gives nullopt when the name could lead elsewhere; it does not alter the name.
 * legalFileNameStem instead repairs a text by removing characters and cutting it until it fits
 * with its suffix, and isLegalFileName tells whether a name would need such a repair. JUCE's own
 * functions serve as the yardstick for which characters are removed.
 */
#include <gtest/gtest.h>

#include "kit/platform/SafeFileName.h"

TEST (SafeFileName, RefusesNamesThatLeaveTheFolder)
{
    const juce::File folder ("/tmp/kadro-projects");

    // Both kinds of slash count as separators although a backslash is an ordinary character on
    // Linux. Control characters, DEL included, are refused anywhere in the name.
    const char* refused[] = {
        "", ".", "..", "a/b", "../escape", "/etc/passwd", "a\\b", "..\\escape",
        "line\nbreak", "tab\there", "bell\a", "delete\x7f", "\x01", "~/x",
    };

    for (const auto* name : refused)
    {
        SCOPED_TRACE (juce::String (name).quoted());
        EXPECT_EQ (childFileFor (folder, name), std::nullopt);
    }

    EXPECT_EQ (childFileFor (juce::File(), "name.json"), std::nullopt);
}

TEST (SafeFileName, KeepsEveryOtherNameInsideTheFolder)
{
    const juce::File folder ("/tmp/kadro-projects");

    // JUCE's getChildFile would take "~x" as the home folder.
    ASSERT_NE (folder.getChildFile ("~x").getParentDirectory(), folder);

    const juce::String accepted[] = {
        "~x", "~", "My Kit.json", "...", ".hidden", "a..b", " spaced ",
        juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f""e \xf0\x9f\xa5\x81")), "$HOME", "*?",
    };

    for (const auto& name : accepted)
    {
        SCOPED_TRACE (name.quoted());
        const auto child = childFileFor (folder, name);
        ASSERT_TRUE (child.has_value());
        EXPECT_EQ (child->getParentDirectory(), folder);
        EXPECT_EQ (child->getFileName(), name);
        // Compared as full text too, since no part of the name may be expanded, trimmed or
        // replaced on the way.
        EXPECT_EQ (child->getFullPathName(), folder.getFullPathName() + "/" + name);
    }

    // The root's path already ends in a slash, so joining must not add a second one.
    const auto inRoot = childFileFor (juce::File ("/"), "~x");
    ASSERT_TRUE (inRoot.has_value());
    EXPECT_EQ (inRoot->getFullPathName(), "/~x");
}

TEST (SafeFileName, LegalNamesFitAFileNameWithTheirSuffix)
{
    const auto repeated = [] (const char* utf8, int times) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); };

    struct Case { juce::String what, text, suffix, expected; };
    // Room is counted in UTF-8 bytes and a cut falls between characters. With 255 bytes in all, "
    // - Kick Drum.mid" takes 16 and leaves 239, which holds 79 kana of 3 bytes (237). Dots and
    // blanks that a cut leaves at the end go too: 83 kana and a blank fill the 250 bytes beside
    // ".json", and the blank is dropped. A text that needs no cut keeps its final blank.
    const Case cases[] = {
        { "short, as JUCE makes it",  "Verse: A/B?",                 ".json",          "Verse AB" },
        { "200 ASCII letters fit",    juce::String::repeatedString ("a", 200), ".mid", juce::String::repeatedString ("a", 200) },
        { "255 ASCII letters",        juce::String::repeatedString ("a", 255), ".mid", juce::String::repeatedString ("a", 251) },
        { "no dot or blank before the cut", juce::String::repeatedString ("a", 248) + ". .x", ".mid", juce::String::repeatedString ("a", 248) },
        { "64 notes (256 bytes)",     repeated ("\xf0\x9f\x8e\xb5", 64), ".mid",       repeated ("\xf0\x9f\x8e\xb5", 62) },
        { "80 kana (240 bytes)",      repeated ("\xe3\x81\x82", 80), " - Kick Drum.mid", repeated ("\xe3\x81\x82", 79) },
        { "100 kana (300 bytes)",     repeated ("\xe3\x82\xb8", 100), " (2).json",     repeated ("\xe3\x82\xb8", 82) },
        { "no blank before the cut",  repeated ("\xe3\x81\x82", 83) + " x",  ".json",  repeated ("\xe3\x81\x82", 83) },
        { "a short blank stays",      "Beat ",                       ".json",          "Beat " },
        { "only characters removed",  "??**",                        ".json",          "" },
        { "control characters",       "Tab\there\n\x7f",             ".json",          "Tabhere" },
        { "a suffix with no room",    "x",                           juce::String::repeatedString ("y", 255), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto stem = legalFileNameStem (c.text, c.suffix);
        EXPECT_EQ (stem, c.expected);
        EXPECT_LE ((stem + c.suffix).getNumBytesAsUTF8(), maxFileNameBytes);
    }

    // The third argument replaces the usual limit: 10 bytes hold three kana of 3 bytes, and the
    // tenth byte stays unused.
    EXPECT_EQ (legalFileNameStem (repeated ("\xe3\x81\x82", 10), {}, 10), repeated ("\xe3\x81\x82", 3));
}

// Short names lose what JUCE's own legal names lose, and nothing else.
TEST (SafeFileName, RemovesTheCharactersJuceRemoves)
{
    // Covers printable ASCII. The letters on both sides keep the tested character away from the
    // ends, where other rules could apply to blanks and dots.
    for (juce::juce_wchar c = 32; c < 127; ++c)
    {
        const auto name = "a" + juce::String::charToString (c) + "b";
        EXPECT_EQ (legalFileNameStem (name), juce::File::createLegalFileName (name)) << name;
        // A name is legal exactly when the removal would leave it unchanged.
        EXPECT_EQ (isLegalFileName (name), juce::File::createLegalFileName (name) == name) << name;
    }
}
