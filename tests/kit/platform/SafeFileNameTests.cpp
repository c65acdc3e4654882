#include <gtest/gtest.h>

#include "kit/platform/SafeFileName.h"

TEST (SafeFileName, RefusesNamesThatLeaveTheFolder)
{
    const juce::File folder ("/tmp/kadro-projects");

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
        EXPECT_EQ (child->getFullPathName(), folder.getFullPathName() + "/" + name);
    }

    const auto inRoot = childFileFor (juce::File ("/"), "~x");
    ASSERT_TRUE (inRoot.has_value());
    EXPECT_EQ (inRoot->getFullPathName(), "/~x");
}
