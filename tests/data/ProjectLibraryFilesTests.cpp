/*
 * Checks how project files are validated, named, listed, read and hashed, mostly with real files
 * in a test folder. The texts derive from one valid envelope with single values changed, so an
 * expected message can be tied to one cause. Files are written first, then listed, and the listed
 * files are handed on to the reader that turns them into names and descriptions. Pipes, links,
 * folders and oversized files are mixed in, since the library has to skip or refuse them without
 * opening a pipe that would block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

#include "data/KitTestFolder.h"
#include "data/ProjectLibraryFiles.h"
#include "kit/platform/SafeJson.h"

namespace
{
    // The project is an empty object and still passes, so the envelope check asks only for an
    // object there and not for a playable song.
    const char* validEnvelope = R"({"format":"ostrel-plugin-project","version":2,"projectId":"0f8fad5b-d9cb-469f-a165-70867728950e","plugin":"Kadro","name":"Song","description":"","savedAt":"2024-01-01T10:00:00.000+01:00","project":{}})";

    juce::var parsed (const juce::String& text)
    {
        juce::var v;
        // A failed parse is recorded but does not stop the test, because the fatal ASSERT macros
        // cannot be used in a function that returns a value.
        EXPECT_TRUE (SafeJson::parse (text, v).wasOk()) << text;
        return v;
    }

    /** A valid envelope with one key replaced (or removed when value is "-"). */
    juce::String envelopeWith (const juce::String& key, const juce::String& valueJson)
    {
        auto root = parsed (validEnvelope);
        // A lone dash is not valid JSON, so it cannot be mistaken for a replacement value. Other
        // values are parsed as the single element of an array and taken out again, which lets bare
        // ones such as 42 or null pass through the same parser as a document.
        if (valueJson == "-")
            root.getDynamicObject()->removeProperty (key);
        else
            root.getDynamicObject()->setProperty (key, parsed ("[" + valueJson + "]")[0]);
        return SafeJson::toJsonText (root, false);
    }

    // The order of the files is kept, so a comparison checks the sorting as well as the selection.
    juce::StringArray namesOf (const std::vector<juce::File>& files)
    {
        juce::StringArray names;
        for (const auto& f : files)
            names.add (f.getFileName());
        return names;
    }

    struct ProjectFolder : KitTestFolder
    {
        // The base class is constructed first, so projectsFolder() is asked for its path only
        // after KitTestFolder has done its setup. Tests create this object before they touch the
        // folder.
        ProjectFolder()   { projectsFolder().createDirectory(); }

        juce::File write (const juce::String& fileName, const juce::String& text) const
        {
            auto file = projectsFolder().getChildFile (fileName);
            // The three last arguments ask for UTF-8 without a byte order mark and with line
            // endings left alone. The bytes on disk are then exactly those of the text, which the
            // size limit and hash tests depend on.
            EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
            return file;
        }

        // The name and description are stored untrimmed, so that a test can check what the reader
        // does with surrounding blanks.
        juce::File writeNamed (const juce::String& fileName, const juce::String& displayName, const juce::String& description = {}) const
        {
            auto root = parsed (validEnvelope);
            root.getDynamicObject()->setProperty ("name", displayName);
            root.getDynamicObject()->setProperty ("description", description);
            return write (fileName, SafeJson::toJsonText (root, false));
        }
    };
}

TEST (ProjectLibraryFiles, EnvelopeCheckNamesTheFirstFault)
{
    struct Case { const char* key; const char* value; const char* message; };
    // Version 2.0 is refused although it equals 2, so the type of the number counts as well as its
    // value. The two ID texts fail for different reasons: one lacks its dashes, the other has the
    // right shape but ends in g, which is not a hexadecimal digit.
    const Case cases[] = {
        { "format",      "\"other-format\"",                           "Not an OSTREL project" },
        { "version",     "3",                                          "Unsupported project version" },
        { "version",     "2.0",                                        "Unsupported project version" },
        { "version",     "4294967298",                                 "Unsupported project version" },   // not 2 after a 32-bit cut
        { "version",     "\"2\"",                                      "Unsupported project version" },
        { "version",     "-",                                          "Unsupported project version" },
        { "plugin",      "\"Other\"",                                  "Project belongs to another plugin" },
        { "projectId",   "\"0f8fad5bd9cb469fa16570867728950e\"",       "Project ID is missing or invalid" },
        { "projectId",   "\"0f8fad5b-d9cb-469f-a165-70867728950g\"",   "Project ID is missing or invalid" },
        { "projectId",   "42",                                         "Project ID is missing or invalid" },
        { "name",        "\"   \"",                                    "Project name is missing" },
        { "name",        "{}",                                         "Project name is missing" },
        { "description", "null",                                       "Project description is invalid" },
        { "savedAt",     "\"\"",                                       "Project timestamp is missing" },
        { "project",     "[]",                                         "Project data is missing" },
    };

    EXPECT_TRUE (validateProjectFile (parsed (validEnvelope)).wasOk());
    // An array root and an empty value share one message that names no key, which sets them apart
    // from the single-key faults below.
    EXPECT_EQ (validateProjectFile (parsed ("[1]")).getErrorMessage(), "Invalid project file");
    EXPECT_EQ (validateProjectFile ({}).getErrorMessage(), "Invalid project file");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " = " + c.value);
        EXPECT_EQ (validateProjectFile (parsed (envelopeWith (c.key, c.value))).getErrorMessage(), c.message);
    }

    // the dashed form in either case passes, blanks around it too
    EXPECT_TRUE (isValidProjectId (" 0F8FAD5B-D9CB-469F-A165-70867728950E "));
    // This text still has 36 characters and four dashes, but the third dash is one place late,
    // giving groups of 8, 4, 5, 3 and 12. It fails only if the dash positions are checked, not
    // just their number.
    EXPECT_FALSE (isValidProjectId ("0f8fad5b-d9cb-469fa-165-70867728950e"));
    const auto fresh = makeProjectId();
    EXPECT_TRUE (isValidProjectId (fresh));
    EXPECT_EQ (fresh, fresh.toLowerCase());
    EXPECT_NE (fresh, makeProjectId());
}

TEST (ProjectLibraryFiles, EnvelopeKeepsItsKeyOrder)
{
    // The name has outer blanks and the description is a single blank, so the checks below also
    // show that the envelope is built from trimmed text.
    const auto text = SafeJson::toJsonText (makeProjectEnvelope (makeProjectId(), "  My Song ", " ", parsed ("{}")), false);
    const auto root = parsed (text);
    juce::StringArray keys;
    // A DynamicObject keeps its properties in the order they were added, so after parsing this is
    // the order of the keys in the text.
    for (const auto& p : root.getDynamicObject()->getProperties())
        keys.add (p.name.toString());

    EXPECT_EQ (keys.joinIntoString (","), "format,version,projectId,plugin,name,description,savedAt,project");
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_EQ (root["name"].toString(), "My Song");
    EXPECT_EQ (root["description"].toString(), "");
    EXPECT_TRUE (validateProjectFile (root).wasOk());
}

TEST (ProjectLibraryFiles, FileNamesFromUserTextStayInTheFolder)
{
    // A juce::File may name a path that does not exist, so no folder has to be created for this
    // test.
    const juce::File folder ("/tmp/kadro-projects");

    struct Case { const char* name; const char* base; };
    // Forbidden characters are dropped, not replaced: "a/b\c:d" becomes "abcd", so no separator is
    // left to lead into another folder. An empty base means that nothing usable remained.
    const Case cases[] = {
        { "My Song",       "My Song" },
        { "  Beat  ",      "Beat" },
        { "~Beat",         "~Beat" },       // not the home folder
        { ".hidden",       "hidden" },      // not a hidden file no listing shows
        { "...",           "" },
        { "a/b\\c:d",      "abcd" },
        { "\x01.x\ty",     "xy" },          // control characters removed, then the dot
        { "??**",          "" },
        { "",              "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (projectFileBaseName (c.name), c.base);
        const auto file = projectFileFor (folder, c.name);
        // A name that leaves nothing gives no file at all, rather than one called just ".json".
        EXPECT_EQ (file.has_value(), juce::String (c.base).isNotEmpty());
        if (file.has_value())
        {
            EXPECT_EQ (file->getParentDirectory(), folder);
            EXPECT_EQ (file->getFileName(), juce::String (c.base) + ".json");
        }
    }

    // the dots go before the name is cut, so a cut never leaves only dots
    EXPECT_EQ (projectFileBaseName (juce::String::repeatedString (".", 250) + "Beat of the night"), "Beat of the night");

    // 202 characters fit a file name whole: not cut at the 128th, a blank
    const auto longName = juce::String::repeatedString ("Rhythms ", 25) + "go";
    // Each repetition has 8 characters, so index 127 is the blank that ends the 16th one. The
    // assertion keeps the case meaningful: a cut to 128 characters would leave a trailing blank
    // here, and the comparison below would then fail.
    ASSERT_EQ (longName[127], ' ');
    EXPECT_EQ (projectFileFor (folder, longName)->getFileName(), longName + ".json");
}

TEST (ProjectLibraryFiles, ListingShowsOnlyPlainProjectFilesInNaturalOrder)
{
    ProjectFolder folder;
    const auto dir = projectsFolder();

    // Natural order compares runs of digits as numbers and ignores case, giving 2, 9, 10. A plain
    // character comparison without case would put "beat 10" first, because 1 sorts before 2.
    folder.write ("Beat 2.json", "{}");
    folder.write ("beat 10.json", "{}");
    folder.write ("Beat 9.json", "{}");
    folder.write (".Beat 3.json.a1b2.tmp", "{}");
    folder.write (".hidden.json", "{}");                  // a temporary of another writer
    folder.write ("notes.txt", "{}");
    // The folder, the pipe and the link have the right extension and no leading dot, so only the
    // kind of entry can rule them out. The link points to a listed file and would show that
    // project twice if it were followed.
    dir.getChildFile ("folder.json").createDirectory();
    ASSERT_EQ (::mkfifo (dir.getChildFile ("pipe.json").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink (dir.getChildFile ("Beat 2.json").getFullPathName().toRawUTF8(),
                          dir.getChildFile ("link.json").getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (namesOf (listProjectFiles (dir)), juce::StringArray ("Beat 2.json", "Beat 9.json", "beat 10.json"));
    // A missing folder, and a plain file given in place of a folder, both count as holding no
    // projects.
    EXPECT_TRUE (listProjectFiles (dir.getChildFile ("missing")).empty());
    EXPECT_TRUE (listProjectFiles (dir.getChildFile ("Beat 2.json")).empty());
}

TEST (ProjectLibraryFiles, EntriesReadNamesSafelyAndNeverHang)
{
    ProjectFolder folder;
    const auto dir = projectsFolder();

    // The display names sort differently from the file names: a.json holds "Zulu" and must come
    // last, after its blanks are trimmed.
    folder.writeNamed ("a.json", "  Zulu  ", "  first take ");
    folder.writeNamed ("b.json", "alpha 10");
    folder.writeNamed ("c.json", "Alpha 9");
    // The name here is an object and the description an array. Turned into text they would give
    // something meaningless, so the file name and an empty description are expected.
    folder.write ("Object Name.json", R"({"name":{"x":1},"description":[1,2]})");
    folder.write ("Broken.json", "{\"name\":");
    // With 100000 open brackets, a recursive parser without a depth limit could run out of stack.
    folder.write ("Deep.json", juce::String::repeatedString ("[", 100000));

    // 20 MiB of valid JSON: too long to read, listed under its file name
    auto big = dir.getChildFile ("Huge.json");
    {
        // The stream lives in its own block so that it is flushed and closed before the size is
        // read below. The text goes out in blocks of 1 MiB, so the whole 20 MiB is not built in
        // memory.
        juce::FileOutputStream out (big);
        out.writeText ("{\"name\":\"Hidden Giant\",\"pad\":\"", false, false, nullptr);
        const juce::String block = juce::String::repeatedString ("x", 1 << 20);
        for (int i = 0; i < 20; ++i)
            out.writeText (block, false, false, nullptr);
        out.writeText ("\"}", false, false, nullptr);
    }
    // Guards the case itself: if the limit were raised above this size, the file would be read and
    // "Hidden Giant" would be a correct answer.
    ASSERT_GT (big.getSize(), (juce::int64) maxProjectFileBytes);
    // Nothing writes to this pipe, so an ordinary blocking open for reading would wait forever.
    // The listing leaves it out, which is why it is also read directly further down.
    ASSERT_EQ (::mkfifo (dir.getChildFile ("Pipe.json").getFullPathName().toRawUTF8(), 0600), 0);

    const auto entries = readProjectListEntries (listProjectFiles (dir));
    juce::StringArray names, descriptions;
    for (const auto& e : entries)
    {
        names.add (e.name);
        descriptions.add (e.description);
    }

    EXPECT_EQ (names, juce::StringArray ("Alpha 9", "alpha 10", "Broken", "Deep", "Huge", "Object Name", "Zulu"));
    // Index 6 is "Zulu" and index 5 is "Object Name", so both checks rely on the order compared
    // just above.
    EXPECT_EQ (descriptions[6], "first take");
    EXPECT_EQ (descriptions[5], "");                  // never "Object 0x..."
    EXPECT_EQ (readProjectDisplayName (dir.getChildFile ("Pipe.json")), "Pipe");
    // The hash has no outcome to report, so an empty text stands for a file over the limit. The
    // full read tells the two causes apart: tooLarge for this file, unreadable for the pipe.
    EXPECT_EQ (projectFileHash (big), "");
    EXPECT_EQ (readProjectFile (big).outcome, ProjectFileContent::Outcome::tooLarge);
    EXPECT_EQ (readProjectFile (dir.getChildFile ("Pipe.json")).outcome, ProjectFileContent::Outcome::unreadable);
}

namespace
{
    /** A project of count sections, each of one pattern, as JSON text; extra goes into the
        first section. */
    juce::String projectOfSections (int count, const juce::String& extra = {})
    {
        juce::StringArray sections;
        // The extra text goes directly in front of the "sequence" key, so it must be empty or
        // consist of complete members that end with a comma.
        for (int i = 1; i <= count; ++i)
            sections.add ("{\"name\":\"S" + juce::String (i) + "\",\"speed\":2,\"humanize\":0,\"drift\":0,\"chaos\":0,"
                          + (i == 1 ? extra : juce::String()) + "\"sequence\":[{\"name\":\"P\",\"instruments\":{\"BD\":\"x...............\"}}]}");
        return "{\"activeSectionIndex\":0,\"sections\":[" + sections.joinIntoString (",") + "]}";
    }

    /** The largest project Kadro holds: 32 sections of 16 patterns, every name 256 bytes that
        each write as a six-character escape (the longest a name can be written), every row
        of the six 16 groups of nine hits, with a chance on every step. */
    juce::var largestProject()
    {
        // Character 1 takes one byte in memory and six when written as an escape, so a name grows
        // from 256 to 1536 bytes. With 32 section names and 512 pattern names, the names alone
        // come to 835584 bytes.
        const auto longestName = juce::String::repeatedString (juce::String::charToString (1), 256);
        // Sixteen groups of 11 characters make 176 per row. Six rows in each of 512 patterns add
        // another 540672 bytes.
        const auto row = juce::String::repeatedString ("[xxxxxxxxx]", 16);
        juce::Array<juce::var> sections;

        for (int s = 0; s < 32; ++s)
        {
            juce::Array<juce::var> sequence;

            for (int p = 0; p < 16; ++p)
            {
                // The objects are created with new but not deleted here: they are reference
                // counted, and the var that receives one keeps it alive.
                auto* instruments = new juce::DynamicObject();
                auto* chances = new juce::DynamicObject();

                for (const auto* key : { "BD", "SN", "D1", "D2", "CH", "OH" })
                {
                    instruments->setProperty (key, row);
                    juce::Array<juce::var> perStep;
                    for (int step = 0; step < 16; ++step)
                        perStep.add (100);
                    // A var takes a copy of the array, so the chances are filled in before they
                    // are set. The sequence and the sections are handled in the same order.
                    chances->setProperty (key, perStep);
                }

                auto* pattern = new juce::DynamicObject();
                pattern->setProperty ("name", longestName);
                pattern->setProperty ("repeatCount", 8);
                pattern->setProperty ("instruments", instruments);
                pattern->setProperty ("probabilities", chances);
                sequence.add (pattern);
            }

            auto* section = new juce::DynamicObject();
            section->setProperty ("name", longestName);
            section->setProperty ("repeatCount", 8);
            for (const auto* key : { "speed", "humanize", "drift", "chaos" })
                section->setProperty (key, 100);
            section->setProperty ("sequence", sequence);
            sections.add (section);
        }

        auto* project = new juce::DynamicObject();
        project->setProperty ("activeSectionIndex", 31);
        project->setProperty ("sectionPlaybackMode", "advanceSections");
        project->setProperty ("sections", sections);
        return project;
    }
}

TEST (ProjectLibraryFiles, FilesPastTheBoundsAreRefusedUnparsedAndListedByFileName)
{
    ProjectFolder folder;
    const auto dir = projectsFolder();

    // "Big Song" with the project and description given, padded with blanks to size bytes
    const auto envelope = [] (const juce::String& projectJson, const juce::String& description = {}, size_t size = 0)
    {
        auto root = parsed (validEnvelope);
        root.getDynamicObject()->setProperty ("name", "Big Song");
        root.getDynamicObject()->setProperty ("description", description);
        root.getDynamicObject()->setProperty ("project", parsed (projectJson));
        auto text = SafeJson::toJsonText (root, false);
        // The size is in bytes, as the limit is, and must not be below the length of the text
        // itself. JSON allows blanks after the root value, so the padding changes the size but not
        // the content. A size of 0 means no padding.
        if (size > 0)
            text += juce::String::repeatedString (" ", (int) (size - (size_t) text.getNumBytesAsUTF8()));
        return text;
    };

    struct Case { const char* fileName; juce::String text; ProjectFileContent::Outcome outcome; const char* reason; const char* listedAs; };
    using Outcome = ProjectFileContent::Outcome;
    // The cases sit on both sides of each bound: 32 and 33 sections, and exactly
    // maxProjectFileBytes against one byte more. A refused file is listed as "33" or "over"
    // although it holds the name "Big Song", because its content is not used.
    const Case cases[] = {
        { "32.json",     envelope (projectOfSections (32)),   Outcome::ok,       "",                                  "Big Song" },
        { "33.json",     envelope (projectOfSections (33)),   Outcome::tooLarge, "Project has more than 32 sections", "33" },
        { "5000.json",   envelope (projectOfSections (5000)), Outcome::tooLarge, "Project has more than 32 sections", "5000" },
        // only the project's own list counts: not one inside a text, nor one deeper down
        { "quoted.json", envelope (projectOfSections (2), projectOfSections (40)), Outcome::ok, "", "Big Song" },
        { "deeper.json", envelope (projectOfSections (2, "\"sections\":" + projectOfSections (40) + ",")),
                                                              Outcome::ok,       "",                                  "Big Song" },
        { "full.json",   envelope (projectOfSections (2), {}, maxProjectFileBytes),     Outcome::ok, "", "Big Song" },
        { "over.json",   envelope (projectOfSections (2), {}, maxProjectFileBytes + 1), Outcome::tooLarge,
                                                                                  "Project file is larger than 4 MB", "over" },
    };

    for (const auto& c : cases)
        folder.write (c.fileName, c.text);

    const auto entries = readProjectListEntries (listProjectFiles (dir));
    // The count is fatal if wrong, since a refused file must stay in the list and not drop out of
    // it.
    ASSERT_EQ (entries.size(), std::size (cases));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto file = dir.getChildFile (c.fileName);
        const auto content = readProjectFile (file);
        EXPECT_EQ (content.outcome, c.outcome);
        EXPECT_EQ (content.reason, c.reason);
        EXPECT_EQ (readProjectDisplayName (file), juce::String (c.listedAs));
        // Four of the files share the name "Big Song", so an entry is looked up by its file and no
        // order among equal names is assumed.
        EXPECT_TRUE (std::any_of (entries.begin(), entries.end(), [&] (const auto& e) { return e.file == file && e.name == c.listedAs; }));
    }

    // The largest project Kadro holds fits, as the library writes it and laid out on many lines.
    const auto largest = makeProjectEnvelope (makeProjectId(), "Largest", "", largestProject());
    const auto oneLine = SafeJson::toJsonText (largest, false);
    const auto laidOut = SafeJson::toJsonText (largest, true);
    // The one-line form must stay under half the limit, while the form with line breaks and
    // indentation only has to fit. A new field that makes projects longer may fail here first.
    EXPECT_LT (oneLine.getNumBytesAsUTF8(), maxProjectFileBytes / 2);
    EXPECT_LT (laidOut.getNumBytesAsUTF8(), maxProjectFileBytes);
    // The file is written only now, because one more entry in the folder would upset the count
    // compared earlier.
    EXPECT_EQ (readProjectFile (folder.write ("largest.json", oneLine)).outcome, Outcome::ok);
}

TEST (ProjectLibraryFiles, ReadsIdsAndHashesOfOurFilesOnly)
{
    ProjectFolder folder;
    const auto ours = folder.write ("ours.json", validEnvelope);
    // Both changed files still hold the valid ID. An empty result below therefore means that the
    // ID is given out only when the rest of the envelope passes too.
    const auto other = folder.write ("other.json", envelopeWith ("plugin", "\"Other\""));
    const auto decimal = folder.write ("decimal.json", envelopeWith ("version", "2.0"));
    const auto empty = folder.write ("empty.json", "");

    EXPECT_EQ (readProjectIdFromFile (ours), "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ (readProjectIdFromFile (other), "");
    EXPECT_EQ (readProjectIdFromFile (decimal), "");
    EXPECT_EQ (readProjectIdFromFile (projectsFolder().getChildFile ("none.json")), "");

    const auto hash = projectFileHash (ours);
    EXPECT_EQ (hash.length(), 64);
    EXPECT_EQ (hash, hash.toLowerCase());
    // The hash is taken over the raw bytes of the file and not over the parsed content, so a mere
    // change of spacing would give a different one. strlen leaves out the closing zero, which is
    // not in the file.
    EXPECT_EQ (hash, projectBytesHash (validEnvelope, std::strlen (validEnvelope)));
    EXPECT_EQ (projectFileHash (projectsFolder().getChildFile ("none.json")), "");

    // An empty file is reported as unreadable, whereas a file that parses but fails the envelope
    // check is invalidEnvelope and carries the message of that check.
    EXPECT_EQ (readProjectFile (empty).outcome, ProjectFileContent::Outcome::unreadable);
    const auto wrong = readProjectFile (decimal);
    EXPECT_EQ (wrong.outcome, ProjectFileContent::Outcome::invalidEnvelope);
    EXPECT_EQ (wrong.reason, "Unsupported project version");
    const auto good = readProjectFile (ours);
    EXPECT_EQ (good.outcome, ProjectFileContent::Outcome::ok);
    // The read returns the same hash as the separate call, so a caller that has the content needs
    // no second pass over the file.
    EXPECT_EQ (good.hash, hash);
}

TEST (ProjectLibraryFiles, NumberedNamesSkipWhatIsTaken)
{
    ProjectFolder folder;
    const auto dir = projectsFolder();
    folder.write ("Song (2).json", "{}");
    // The link points nowhere, so a test for existence that follows links would call the name
    // free. It is taken all the same and has to be skipped.
    ASSERT_EQ (::symlink ("/nowhere", dir.getChildFile ("Song (3).json").getFullPathName().toRawUTF8()), 0);

    // The question mark is dropped, leaving "Song". With 2 and 3 taken the answer is 4, although
    // no "Song (1).json" exists, so the counting starts at 2. A name of question marks alone
    // leaves no base and gets no file.
    const auto free = freeNumberedProjectFileFor (dir, "Song?");
    ASSERT_TRUE (free.has_value());
    EXPECT_EQ (free->getFileName(), "Song (4).json");
    EXPECT_FALSE (freeNumberedProjectFileFor (dir, "???").has_value());
}
