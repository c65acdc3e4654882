/*
 * Checks the JSON text that makeSupportSnapshotJson builds from a processor, an optional name, an
 * optional file and a description. A helper makes the text and parses it back, so the tests can
 * look at single fields as well as at the raw string. They cover the set and order of the fields,
 * the way the name is chosen, and the empty result for a project that the processor's portable
 * check refuses.
 */
#include <gtest/gtest.h>

#include "core/KadroAudioProcessor.h"
#include "core/SupportSnapshot.h"
#include "data/KitTestFolder.h"
#include "kit/platform/SafeJson.h"

namespace
{
    // Keeps the raw text beside its parsed form. When the text is empty nothing is parsed and root
    // stays a void var, so a test that reads fields should know the text is there first.
    struct Snapshot
    {
        juce::var root;
        juce::String text;
    };

    Snapshot snapshotOf (const KadroAudioProcessor& processor, const juce::String& name = {}, const juce::File& file = {},
                         const juce::String& description = {})
    {
        Snapshot s;
        s.text = makeSupportSnapshotJson (processor, name, file, description);
        if (s.text.isNotEmpty())
        {
            EXPECT_TRUE (SafeJson::parse (s.text, s.root).wasOk()) << s.text;
        }
        return s;
    }
}

TEST (SupportSnapshot, IsAProjectFileOfTheEditedSongUnderAFreshId)
{
    // Declared before the processor and therefore destroyed after it.
    KitTestFolder folder;
    KadroAudioProcessor processor;

    const auto first = snapshotOf (processor, "", {}, "  kick sticks  ");
    ASSERT_TRUE (first.text.isNotEmpty());
    EXPECT_FALSE (first.text.containsAnyOf ("\r\n"));   // one line

    juce::StringArray keys;
    for (const auto& p : first.root.getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    // StringArray compares position by position, so this fixes the order of the fields in the file
    // as well as their names. A new field has to be added here at its place.
    EXPECT_EQ (keys, juce::StringArray ({ "format", "version", "projectId", "plugin", "name", "description", "savedAt", "project" }));

    EXPECT_EQ (first.root["format"].toString(), "ostrel-plugin-project");
    EXPECT_EQ ((int) first.root["version"], 2);
    EXPECT_EQ (first.root["plugin"].toString(), "Kadro");
    EXPECT_EQ (first.root["description"].toString(), "kick sticks");
    EXPECT_TRUE (first.root["savedAt"].toString().isNotEmpty());
    EXPECT_TRUE (processor.validatePortableProject (first.root["project"]).wasOk());
    // Compared as JSON text because two vars that hold objects are equal only when they point to
    // the same object, and one of these was parsed from text.
    EXPECT_EQ (SafeJson::toJsonText (first.root["project"], false), SafeJson::toJsonText (processor.getPortableProject(), false));

    const auto id = first.root["projectId"].toString();
    // Reading the id into a juce::Uuid and writing it out again must change nothing, which holds
    // only for the dashed lower-case form.
    EXPECT_EQ (id, juce::Uuid (id).toDashedString().toLowerCase());
    EXPECT_NE (snapshotOf (processor).root["projectId"].toString(), id);   // never the same identity twice
}

TEST (SupportSnapshot, NameFallsBackToTheFileThenToAFixedName)
{
    KitTestFolder folder;
    KadroAudioProcessor processor;
    const auto existing = folder.base.getChildFile ("Night Drive.json");
    existing.replaceWithText ("{}");
    const auto missing = folder.base.getChildFile ("Gone.json");

    struct Case { const char* name; juce::File file; const char* expected; };
    // The name wins when something is left after trimming. Otherwise the file's name without its
    // extension is used, but only if the file exists, which is why one file is written to disk and
    // Gone.json is not. With neither, the fixed name remains.
    const Case cases[] {
        { "  My Song ", existing, "My Song" },
        { "   ",        existing, "Night Drive" },
        { "",           missing,  "Kadro Support Snapshot" },
        { "",           {},       "Kadro Support Snapshot" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " / " + c.file.getFileName());
        EXPECT_EQ (snapshotOf (processor, c.name, c.file).root["name"].toString(), c.expected);
    }
}

TEST (SupportSnapshot, NothingForAProjectThePortableCheckRefuses)
{
    KitTestFolder folder;
    KadroAudioProcessor processor;

    auto project = processor.patternEngine.getProject();
    const auto section = project.sections.front();
    // Starting from one section, the copies are named "Part 2" to "Part 33", and the loop ends one
    // section above the limit.
    while (project.sections.size() < 33)   // portable projects hold at most 32 sections
    {
        auto copy = section;
        copy.name = "Part " + juce::String ((int) project.sections.size() + 1);
        project.sections.push_back (copy);
    }
    processor.patternEngine.setProject (project);
    // Makes sure the project really is refused; without this the empty text below could have
    // another cause.
    ASSERT_TRUE (processor.validatePortableProject (processor.getPortableProject()).failed());

    EXPECT_EQ (makeSupportSnapshotJson (processor, "Song", {}, {}), juce::String());
}
