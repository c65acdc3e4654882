/*
 * Checks the pattern library over its two sources: the patterns embedded in the binary and the
 * per-user JSON file. Built-in patterns take the indexes from 0 and listed user patterns follow in
 * file order, so user indexes are written as builtinCount plus an offset. Saves, renames and
 * deletes work on the file as it is at that moment, which lets several PatternLibrary objects
 * stand for several running instances. A write onto another user pattern gives identityTaken
 * unless that very pattern is passed as confirmed. The UserPatternLibrary fixture gives each of
 * its tests its own folder and lock folder.
 */
#include <gtest/gtest.h>

#include <set>

#include <KadroBinaryData.h>

#include "data/PatternJson.h"
#include "data/PatternLibrary.h"
#include "kit/platform/SafeJson.h"
#include "data/StartupKitFile.h"
#include "core/model/StepRowNotation.h"
#include "data/UserPatternFile.h"
#include "kit/platform/NamedLock.h"
#include "kit/platform/UserAppData.h"

#include <atomic>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace
{
// In file order, unlike the sorted list from getCategories. Each name stands once, so the patterns
// of a category must be next to each other in the file. The counts add up to builtinCount, so a
// new built-in pattern changes both.
const std::vector<std::pair<juce::String, int>> builtinCategories {
    { "Basic Patterns", 4 }, { "Legendary", 23 }, { "Breakbeats", 18 }, { "Tribal and World", 18 },
    { "Disco", 17 }, { "House", 16 }, { "Electro and Synthwave", 14 }, { "Funk and Soul", 4 },
    { "Techno", 13 }, { "Industrial", 8 }, { "Dark Ambient", 6 }, { "Ambient and Cinematic", 4 },
    { "Drum and Bass", 8 }, { "Hip Hop and Trap", 12 }, { "Reggae and Dub", 8 }, { "Rock and Pop", 5 },
    { "Pattern Studies", 4 }, { "Drum Rolls", 4 }, { "Endings", 2 }, { "Glitch and IDM", 16 },
};

// Also the index of the first user pattern in a library: builtinCount + 1 is the second one.
constexpr int builtinCount = 204;

// Returns the JSON itself and not patterns, so the layout test can see keys and step texts as they
// are stored.
juce::var builtinJson()
{
    juce::var root;
    const auto parsed = SafeJson::parse (juce::String::fromUTF8 (KadroBinaryData::patterns_json, KadroBinaryData::patterns_jsonSize), root);
    EXPECT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();
    return root;
}

// One kick row is enough to tell patterns apart: after a rename or a replacement its text shows
// whose steps were kept.
Kadro::PatternData userPattern (const juce::String& name, const juce::String& category, const juce::String& kick = "x...x...x...x...")
{
    Kadro::PatternData p;
    p.name = name;
    p.section = category;
    p.instruments[BD] = kick;
    return p;
}

/** Points the per-user folder at a fresh temporary folder for each test. */
class UserPatternLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name, so the folder still has to be made. Both
        // overrides must be set before userPatternsFile is asked for the path.
        root = juce::File::createTempFile ("kadro-user-patterns");
        ASSERT_TRUE (root.createDirectory().wasOk());
        ostrel::setUserAppDataBaseForTesting (root);
        ostrel::NamedLock::setLockFolderForTesting (root.getChildFile ("locks"));
        file = userPatternsFile();
        // A fatal failure in SetUp skips the test body, so no test can write when the path lies
        // outside the temporary folder.
        ASSERT_TRUE (file.isAChildOf (root));
    }

    // Runs even after a fatal failure in SetUp or in the test, so the overrides do not stay set
    // for the tests that follow.
    void TearDown() override
    {
        ostrel::setUserAppDataBaseForTesting ({});
        ostrel::NamedLock::setLockFolderForTesting ({});
        root.deleteRecursively();
    }

    // An ASSERT here leaves only this helper, not the calling test. The folder is made as well,
    // since SetUp creates nothing below root.
    void writeFile (const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    // Reads the file past the library, so entries that the library does not list can be seen too.
    juce::var fileJson() const
    {
        juce::var result;
        EXPECT_TRUE (SafeJson::parse (file.loadFileAsString(), result).wasOk());
        return result;
    }

    // Name and category are joined, so that comparing one list checks the texts, the order and the
    // number of user patterns together.
    std::vector<juce::String> userNamesAndCategories (const Kadro::PatternLibrary& library) const
    {
        std::vector<juce::String> list;
        for (const int index : library.getUserIndexes())
            list.push_back (library.find (index)->name + "/" + library.find (index)->section);
        return list;
    }

    /** The kick row of library pattern index; empty when there is no such pattern or row. */
    static juce::String kickOf (const Kadro::PatternLibrary& library, int index)
    {
        if (const auto* pattern = library.find (index))
            if (const auto kick = pattern->instruments.find (BD); kick != pattern->instruments.end())
                return kick->second;
        return {};
    }

    // The copies a save puts beside a file it cannot read. The wildcard stands for the date and
    // time in their names.
    juce::Array<juce::File> keptCopies() const
    {
        return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "user_patterns-unreadable-*");
    }

    juce::File root, file;
};
} // namespace

TEST (BuiltinPatterns, FollowTheLibraryLayout)
{
    const auto json = builtinJson();
    ASSERT_TRUE (json.isArray());
    ASSERT_EQ (json.size(), builtinCount);

    std::vector<std::pair<juce::String, int>> categories;
    std::set<juce::String> identities;
    int tagged = 0, ratchets = 0, groups = 0;

    for (const auto& entry : *json.getArray())
    {
        auto* object = entry.getDynamicObject();
        ASSERT_NE (object, nullptr);
        const auto name = entry["name"].toString();
        const auto category = entry["section"].toString();
        SCOPED_TRACE (category + " / " + name);

        EXPECT_TRUE (name.isNotEmpty());
        // The same rule as matchesPatternIdentity: blanks at the ends and case do not tell two
        // patterns apart. The newline keeps the parts separate, so "a b" with "c" is not mistaken
        // for "a" with "b c".
        EXPECT_TRUE (identities.insert (name.trim().toLowerCase() + "\n" + category.trim().toLowerCase()).second) << "identity used twice";

        // A new group starts whenever the category changes, so a category that comes back later is
        // listed twice and no longer matches builtinCategories.
        if (categories.empty() || categories.back().first != category)
            categories.emplace_back (category, 0);
        ++categories.back().second;

        for (const auto& property : object->getProperties())
        {
            const auto key = property.name.toString();
            // Built-in patterns carry no chances, note layers, mappings or divisions, so one that
            // gains such a key fails here.
            EXPECT_TRUE (key == "name" || key == "section" || key == "tags" || key == "instruments") << key;
        }

        // A pattern may have no tags key, in which case getArray gives null and it is not counted.
        // A tags key that is there must not be empty.
        if (const auto* tags = entry["tags"].getArray())
        {
            ++tagged;
            EXPECT_FALSE (tags->isEmpty());
            for (const auto& tag : *tags)
                EXPECT_TRUE (tag == juce::var ("Kick and Snare") || tag == juce::var ("Legendary")) << tag.toString();
        }

        auto* rows = entry["instruments"].getDynamicObject();
        ASSERT_NE (rows, nullptr);
        EXPECT_GE (rows->getProperties().size(), 1);
        EXPECT_LE (rows->getProperties().size(), 6);

        for (const auto& row : rows->getProperties())
        {
            const auto key = row.name.toString();
            const auto text = row.value.toString();
            EXPECT_TRUE (key == "BD" || key == "SN" || key == "D1" || key == "D2" || key == "CH" || key == "OH") << key;
            // The counter and the full parser must both see 16 steps, so neither may treat a
            // bracket group or a digit differently from the other.
            EXPECT_EQ (countRowSteps (text), 16) << key << ": " << text;
            EXPECT_EQ (parseStepRow (text).length, 16) << key << ": " << text;
            ratchets += text.containsAnyOf ("23456789") ? 1 : 0;
            groups += text.containsChar ('[') ? 1 : 0;
        }
    }

    EXPECT_EQ (categories, builtinCategories);
    EXPECT_EQ (tagged, 39);
    // Without at least one digit and one group in the data, the step checks above would say
    // nothing about them.
    EXPECT_GT (ratchets, 0);
    EXPECT_GT (groups, 0);

    // The library opens with the basic groove.
    const auto first = parsePatternJson (json[0]);
    EXPECT_EQ (first.section, "Basic Patterns");
    EXPECT_EQ (first.instruments.at (BD), "a...a...a...a...");
    EXPECT_EQ (first.instruments.at (CH), "x.x.x.x.x.x.x.x.");
    EXPECT_EQ (first.instruments.at (SN), "....a.......a...");

    // The same number as in the raw list, so loading drops no built-in pattern. Text that is no
    // array, or that does not parse, gives an empty list.
    EXPECT_EQ (loadBuiltinPatterns().size(), (size_t) builtinCount);
    EXPECT_TRUE (parseBuiltinPatterns (R"({"name": "not an array"})").empty());
    EXPECT_TRUE (parseBuiltinPatterns ("[").empty());
}

TEST (PatternIdentity, TrimsAndIgnoresCase)
{
    const auto p = userPattern ("  Groove ", " Funk\t");
    EXPECT_TRUE (matchesPatternIdentity (p, "groove", "FUNK"));
    EXPECT_TRUE (matchesPatternIdentity (p, "GROOVE", "  funk  "));
    // Each part must match as a whole: a longer name or category with the same start is another
    // identity.
    EXPECT_FALSE (matchesPatternIdentity (p, "Groove2", "Funk"));
    EXPECT_FALSE (matchesPatternIdentity (p, "Groove", "Funky"));
}

TEST_F (UserPatternLibrary, WithoutAUserFileTheLibraryHoldsTheBuiltinPatterns)
{
    Kadro::PatternLibrary library;
    library.reload();

    EXPECT_EQ (library.size(), builtinCount);
    EXPECT_TRUE (library.getUserIndexes().empty());
    // Valid indexes run from 0 to size - 1, and -1 and the first one past the end both give null.
    // The -1 that findPattern returns for no match can therefore be passed on to find.
    EXPECT_EQ (library.find (-1), nullptr);
    EXPECT_EQ (library.find (builtinCount), nullptr);

    const auto categories = library.getCategories();
    ASSERT_EQ (categories.size(), 20);
    // Sorted by name: "Basic Patterns" opens the file, but "Ambient and Cinematic" comes first
    // here.
    EXPECT_EQ (categories[0], "Ambient and Cinematic");
    EXPECT_EQ (categories[19], "Tribal and World");
    // Strictly less, so a category listed twice fails as well as one out of order.
    for (int i = 1; i < categories.size(); ++i)
        EXPECT_LT (categories[i - 1].compare (categories[i]), 0);

    // Reading alone must not create the file.
    EXPECT_FALSE (file.exists());
}

// The per-user folders hold the user's own files and are private (0700) like the other
// per-user folders; one left 0755 by an older version is tightened by the next write.
TEST_F (UserPatternLibrary, WritersMakeTheirPerUserFolderPrivate)
{
    const auto kadro = root.getChildFile ("OSTREL/Kadro");
    const auto modeOf = [] (const juce::File& f)
    {
        // lstat does not follow a symbolic link, so the mode is that of the entry itself. The mask
        // keeps just the permission bits, and -1 for a failed call equals no mode.
        struct stat info {};
        return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
    };

    // Each writer is checked on the folder it writes into: the patterns go straight into Kadro,
    // the start-up kit one level deeper.
    const struct { const char* name; juce::File folder; std::function<bool()> write; } writers[] = {
        { "user patterns", kadro, [] { return writeUserPatterns ({ userPattern ("Mine", "User") }); } },
        { "start-up kit", kadro.getChildFile ("profiles"), [] { return saveStartupKit ({}, {}).wasOk(); } },
    };

    for (const auto& writer : writers)
    {
        for (const bool existedOpen : { false, true })
        {
            SCOPED_TRACE (juce::String (writer.name) + (existedOpen ? ", folder was 0755" : ", no folder yet"));
            // Each round starts with no folder, since the one before left it at 0700 and would
            // hide a writer that does nothing about the mode.
            ASSERT_TRUE (root.getChildFile ("OSTREL").deleteRecursively());

            if (existedOpen)
            {
                ASSERT_TRUE (writer.folder.createDirectory().wasOk());
                // Set explicitly, because the mode that createDirectory gives depends on the
                // process umask.
                ASSERT_EQ (::chmod (writer.folder.getFullPathName().toRawUTF8(), 0755), 0);
            }

            ASSERT_TRUE (writer.write());
            EXPECT_EQ (modeOf (writer.folder), 0700);

            // Checked only when the writer made the whole path itself, so the parent of profiles
            // must be private too. In the other round the test's own createDirectory made the
            // parents.
            if (! existedOpen)
            {
                EXPECT_EQ (modeOf (kadro), 0700);
            }
        }
    }
}

TEST_F (UserPatternLibrary, SavingOverAnEntryOfTheSameIdentityNeedsItsReplacementConfirmed)
{
    const juce::String original = R"([{"name": "Other", "section": "User", "instruments": {"SN": "....x..........."}},)"
                                  R"({"name": "groove", "section": "User", "instruments": {"BD": "x..............."}}])";
    writeFile (original);

    Kadro::PatternLibrary library;
    library.reload();
    ASSERT_EQ (library.size(), builtinCount + 2);

    // The same identity as the stored "groove" in another spelling, so the result shows which text
    // is kept: the new one, trimmed, as "Groove" and "user".
    auto routed = userPattern (" Groove ", "user ", "a...a...a...a...");
    routed.note_layers[BD] = { 35, 36 };
    routed.note_mappings[BD] = 35;

    // unasked, or agreed for a pattern that is not the one there: nothing is written
    const auto existing = library.findReplacedUserPattern (" GROOVE", "User ");
    ASSERT_TRUE (existing.has_value());
    EXPECT_EQ (existing->name, "groove");
    EXPECT_EQ (library.saveUserPattern (routed), Kadro::PatternLibrary::identityTaken);
    EXPECT_EQ (library.saveUserPattern (routed, userPattern ("groove", "User", "x.x.............")), Kadro::PatternLibrary::identityTaken);
    EXPECT_EQ (file.loadFileAsString(), original);

    const int index = library.saveUserPattern (routed, existing);
    // The replacement takes the place of the old entry, so the index is that of the second user
    // pattern and the file does not grow.
    EXPECT_EQ (index, builtinCount + 1);
    EXPECT_EQ (userNamesAndCategories (library), (std::vector<juce::String> { "Other/User", "Groove/user" }));
    EXPECT_EQ (kickOf (library, index), "a...a...a...a...");

    // One line of JSON, no byte-order mark, written with routing.
    const auto bytes = file.loadFileAsString();
    EXPECT_FALSE (bytes.containsAnyOf ("\r\n"));
    EXPECT_NE ((juce::uint8) file.loadFileAsString().toRawUTF8()[0], 0xef);
    EXPECT_EQ (SafeJson::toJsonText (fileJson()[1], false),
               R"({"name": "Groove", "section": "user", "instruments": {"BD": "a...a...a...a..."}, "note_layers": {"BD": [35, 36]}, "note_mappings": {"BD": 35}})");

    // A new identity is appended.
    EXPECT_FALSE (library.findReplacedUserPattern ("Third", "Mine").has_value());
    EXPECT_EQ (library.saveUserPattern (userPattern ("Third", "Mine")), builtinCount + 2);
}

TEST_F (UserPatternLibrary, SavingABuiltinIdentityStoresAUserCopy)
{
    Kadro::PatternLibrary library;
    library.reload();

    // A built-in pattern is not replaced by a save, so no confirmation is needed. The copy gets
    // the first user index, and the built-in at index 0 keeps its own spelling.
    const int index = library.saveUserPattern (userPattern ("basic beat", "basic patterns"));
    EXPECT_EQ (index, builtinCount);
    EXPECT_TRUE (library.isUserPattern (index));
    EXPECT_EQ (library.find (0)->name, "Basic Beat");
}

TEST_F (UserPatternLibrary, BlankCategoryAndNamesAProjectCannotHoldAreRefusedWithoutWriting)
{
    const juce::String original = R"([{"name": "Keep", "section": "User", "instruments": {}}])";
    writeFile (original);

    Kadro::PatternLibrary library;
    library.reload();

    // a user pattern goes into songs when chosen: its name keeps to the project's rule
    const auto tooLong = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 129);   // 258 bytes
    EXPECT_EQ (library.saveUserPattern (userPattern ("  ", "User")), -1);
    EXPECT_EQ (library.saveUserPattern (userPattern ("Name", "\t")), -1);
    // Only 129 characters, but two bytes each in UTF-8: the limit on names counts bytes.
    EXPECT_EQ (library.saveUserPattern (userPattern (tooLong, "User")), -1);
    EXPECT_EQ (library.renameUserPattern ("Keep", "User", "", "User"), -1);
    EXPECT_EQ (library.renameUserPattern ("Keep", "User", tooLong, "User"), -1);
    EXPECT_FALSE (library.deleteUserPattern ("Keep", " "));
    // None of the refused calls above may have touched the file, not even to write the same entry
    // in another layout.
    EXPECT_EQ (file.loadFileAsString(), original);
}

TEST_F (UserPatternLibrary, EntriesThatFailTheChecksAreHiddenButKeptInTheFile)
{
    // One chance where 16 are needed. parsePatternJson would keep such a pattern and drop its
    // chances, but the library leaves the whole entry out of its list.
    const juce::String badChances = R"({"name": "Bad Chance", "section": "User", "instruments": {"BD": "x"}, "probabilities": {"BD": [7]}})";
    const auto longName = juce::String::repeatedString ("n", 257);
    writeFile ("[" + badChances + R"(, {"name": "  ", "section": "User", "instruments": {}}, 42, "text", null,)"
               R"( {"name": "No Category", "section": " ", "instruments": {"CH": "x.x.x.x.x.x.x.x."}},)"
               R"( {"name": ")" + longName + R"(", "section": "User", "instruments": {}}])");

    Kadro::PatternLibrary library;
    library.reload();
    // A blank category in the file does not hide an entry. It is listed under User, and the next
    // save writes that category out, as saved[5] shows.
    EXPECT_EQ (userNamesAndCategories (library), (std::vector<juce::String> { "No Category/User" }));

    // An unrelated save writes every entry it could not list back as it was, in its place.
    ASSERT_EQ (library.saveUserPattern (userPattern ("New", "User")), builtinCount + 1);

    const auto saved = fileJson();
    // Seven entries were there and one was added. Indexes count only listed patterns, so "New" is
    // the second user pattern although it is the eighth entry in the file.
    ASSERT_EQ (saved.size(), 8);
    EXPECT_EQ (SafeJson::toJsonText (saved[0], false), SafeJson::toJsonText (juce::JSON::parse (badChances), false));
    EXPECT_EQ (saved[1]["name"], juce::var ("  "));
    EXPECT_EQ (saved[2], juce::var (42));
    EXPECT_EQ (saved[3], juce::var ("text"));
    // A JSON null is held as a void var.
    EXPECT_TRUE (saved[4].isVoid());
    EXPECT_EQ (saved[5]["section"], juce::var ("User"));
    EXPECT_EQ (saved[6]["name"], juce::var (longName)) << "a name no project can hold: not listed, kept";
    EXPECT_EQ (saved[7]["name"], juce::var ("New"));
    EXPECT_TRUE (keptCopies().isEmpty()) << "a readable file needs no kept copy";
}

TEST_F (UserPatternLibrary, AnUnreadableFileIsKeptBesideBeforeTheFirstSave)
{
    struct Case { const char* label; juce::String content; };
    // Each content is unusable in its own way: text cut off, an object where an array is needed,
    // well-formed arrays nested 100 levels deep, and bytes that are not UTF-8.
    const Case cases[] = {
        { "broken JSON",   R"([{"name": "Half)" },
        { "not an array",  R"({"name": "Groove", "section": "User", "instruments": {}})" },
        { "nested deep",   juce::String::repeatedString ("[", 100) + juce::String::repeatedString ("]", 100) },
        { "binary",        juce::String::fromUTF8 ("\x01\x02\xff\xfe") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Removes what the case before left, so the single copy counted below belongs to this one.
        for (const auto& copy : keptCopies())
            copy.deleteFile();
        writeFile (c.content);
        // Taken as raw bytes before the library sees the file. Comparing decoded text could hide
        // changed bytes in the binary case.
        const auto originalBytes = [this] { juce::MemoryBlock b; file.loadFileAsData (b); return b; }();

        Kadro::PatternLibrary library;
        library.reload();
        // A file that cannot be read counts as having no user patterns, so the first save below
        // gets the first user index.
        EXPECT_EQ (library.size(), builtinCount);

        ASSERT_EQ (library.saveUserPattern (userPattern ("Fresh", "User")), builtinCount);

        const auto copies = keptCopies();
        ASSERT_EQ (copies.size(), 1);
        juce::MemoryBlock keptBytes;
        copies[0].loadFileAsData (keptBytes);
        EXPECT_EQ (keptBytes, originalBytes);
        const auto keptName = copies[0].getFileName();   // user_patterns-unreadable-YYYYMMDD-HHMMSS.json
        EXPECT_TRUE (keptName.endsWith (".json")) << keptName;
        // 15 characters: eight digits of date, a hyphen and six digits of time.
        EXPECT_TRUE (keptName.fromFirstOccurrenceOf ("unreadable-", false, false).substring (0, 15).containsOnly ("0123456789-")) << keptName;

        // The new file holds just the saved pattern; nothing is picked out of the unreadable one.
        EXPECT_EQ (fileJson().size(), 1);

        // The file is readable now: the next save keeps no further copy.
        ASSERT_EQ (library.saveUserPattern (userPattern ("Second", "User")), builtinCount + 1);
        EXPECT_EQ (keptCopies().size(), 1);
    }
}

// A file with one stray byte that is not UTF-8 (a Latin-1 "é" typed by hand) must not
// come back from the next save with every other non-ASCII name garbled.
TEST_F (UserPatternLibrary, AFileThatIsNotUtf8IsKeptAsItWasAndNeverWrittenBackGarbled)
{
    const char bytes[] = "[{\"name\": \"Caf\xc3\xa9\", \"section\": \"User\", \"instruments\": {}},"
                         " {\"name\": \"Cr\xe8me\", \"section\": \"User\", \"instruments\": {}}]";
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    // Written as raw bytes so that the lone 0xE8, which is not valid UTF-8 before an "m", reaches
    // the file unchanged. The size leaves out the literal's closing zero.
    ASSERT_TRUE (file.replaceWithData (bytes, sizeof (bytes) - 1));

    Kadro::PatternLibrary library;
    library.reload();
    EXPECT_EQ (library.size(), builtinCount);
    ASSERT_EQ (library.saveUserPattern (userPattern ("Fresh", "User")), builtinCount);

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (static_cast<const char*> (written.getData()), (int) written.getSize()));
    // The entry with the valid name is not carried over either: one bad byte makes the file
    // unreadable as a whole, and its content lives on in the kept copy.
    EXPECT_FALSE (written.toString().contains ("Caf")) << written.toString();

    const auto copies = keptCopies();
    ASSERT_EQ (copies.size(), 1);
    juce::MemoryBlock kept;
    copies[0].loadFileAsData (kept);
    EXPECT_EQ (kept, juce::MemoryBlock (bytes, sizeof (bytes) - 1));
}

TEST_F (UserPatternLibrary, NothingIsWrittenWhenAnUnreadableFileCannotBeKept)
{
    // A folder where the file should be: it cannot be read, copied or replaced.
    ASSERT_TRUE (file.createDirectory().wasOk());

    Kadro::PatternLibrary library;
    library.reload();
    EXPECT_EQ (library.saveUserPattern (userPattern ("Lost", "User")), -1);
    EXPECT_TRUE (file.isDirectory());
    // The plain writer, called without the library, fails on the same obstacle.
    EXPECT_FALSE (writeUserPatterns ({ userPattern ("Lost", "User") }));
}

TEST_F (UserPatternLibrary, SavingCreatesTheMissingFolder)
{
    ASSERT_FALSE (file.getParentDirectory().exists());
    EXPECT_TRUE (writeUserPatterns ({ userPattern ("One", "User"), userPattern ("Two", "") }));
    const auto read = readUserPatterns();
    ASSERT_EQ (read.size(), 2u);
    // A blank category comes back as User after a write and a read.
    EXPECT_EQ (read[1].section, "User");
}

TEST_F (UserPatternLibrary, RenamingOntoAnotherEntrysIdentityNeedsItsReplacementConfirmed)
{
    const juce::String original = R"([{"name": "A", "section": "User", "instruments": {"BD": "a..............."}},)"
                                  R"({"name": "b", "section": "user", "instruments": {"BD": "x..............."}},)"
                                  R"({"name": "C", "section": "User", "instruments": {}}])";
    writeFile (original);

    Kadro::PatternLibrary library;
    library.reload();

    // The old name is matched by identity, so "a" and " USER" find the entry "A". The new name
    // belongs to the entry "b", which makes this a replacement.
    EXPECT_EQ (library.renameUserPattern ("a", " USER", "B", "User"), Kadro::PatternLibrary::identityTaken);
    EXPECT_EQ (library.renameUserPattern ("a", "User", "B", "User", userPattern ("b", "user")), Kadro::PatternLibrary::identityTaken)
        << "agreed for other steps than b's";
    EXPECT_EQ (file.loadFileAsString(), original);

    // The index of the pattern being renamed is passed along, so that it is not taken for the one
    // it would replace. The last argument of findPattern chooses user patterns over built-in ones.
    const auto b = library.findReplacedUserPattern ("B", "User", library.findPattern ("A", "User", true));
    ASSERT_TRUE (b.has_value());
    EXPECT_EQ (b->name, "b");
    const int index = library.renameUserPattern ("a", " USER", "B", "User", b);
    // The renamed pattern keeps its own place and its own steps, and the entry it replaced is
    // gone, so "C" moves up by one.
    EXPECT_EQ (index, builtinCount);
    EXPECT_EQ (userNamesAndCategories (library), (std::vector<juce::String> { "B/User", "C/User" }));
    EXPECT_EQ (kickOf (library, index), "a...............");

    EXPECT_EQ (library.renameUserPattern ("Missing", "User", "D", "User"), -1);

    // Renaming to its own identity in another case replaces nothing and needs no question.
    EXPECT_FALSE (library.findReplacedUserPattern ("C", "USER", library.findPattern ("c", "user", true)).has_value());
    EXPECT_EQ (library.renameUserPattern ("c", "user", "C", "USER"), builtinCount + 1);
    EXPECT_EQ (userNamesAndCategories (library), (std::vector<juce::String> { "B/User", "C/USER" }));
}

// A file edited by hand may hold two entries whose names differ only in case: each is its
// own entry, renamed or deleted alone.
TEST_F (UserPatternLibrary, EntriesDifferingOnlyInCaseAreActedOnOneAtATime)
{
    writeFile (R"([{"name": "Dup", "section": "User", "instruments": {"BD": "x..............."}},)"
               R"({"name": "dup", "section": "User", "instruments": {"BD": ".x.............."}},)"
               R"({"name": "Keep", "section": "User", "instruments": {}}])");

    Kadro::PatternLibrary library;
    library.reload();
    ASSERT_EQ (userNamesAndCategories (library), (std::vector<juce::String> { "Dup/User", "dup/User", "Keep/User" }));
    // Copies, because find points into the library and the calls below change its list. The two
    // Entry methods take such a copy to say which entry is meant.
    const auto upper = *library.find (builtinCount), lower = *library.find (builtinCount + 1);

    // a change of case of the lower one's own name replaces nothing, the other stays
    EXPECT_FALSE (library.findReplacedUserPattern ("DUP", "User", builtinCount + 1).has_value());
    // The index returned is the first one with this identity, so it is that of "Dup", although
    // "DUP" itself stays in second place.
    ASSERT_EQ (library.renameUserPatternEntry (lower, "DUP", "User"), builtinCount);
    EXPECT_EQ (userNamesAndCategories (library), (std::vector<juce::String> { "Dup/User", "DUP/User", "Keep/User" }));

    // An entry is found by its exact content, so the copy needs the name it now has in the file
    // before it can be used for the next rename.
    auto renamedLower = lower;
    renamedLower.name = "DUP";
    ASSERT_GE (library.renameUserPatternEntry (renamedLower, "Lower", "User"), 0);
    EXPECT_EQ (userNamesAndCategories (library), (std::vector<juce::String> { "Dup/User", "Lower/User", "Keep/User" }));
    EXPECT_EQ (kickOf (library, library.findPattern ("Lower", "User", true)), ".x..............");

    // delete removes the one entry it is given
    writeFile (R"([{"name": "Dup", "section": "User", "instruments": {"BD": "x..............."}},)"
               R"({"name": "dup", "section": "User", "instruments": {"BD": ".x.............."}}])");
    library.reload();
    // The copy was taken before the file was rewritten, and it still finds its entry, because the
    // match goes by content and not by index.
    EXPECT_TRUE (library.deleteUserPatternEntry (lower));
    EXPECT_EQ (userNamesAndCategories (library), (std::vector<juce::String> { "Dup/User" }));
    EXPECT_FALSE (library.deleteUserPatternEntry (lower)) << "gone: nothing removed";
    EXPECT_EQ (kickOf (library, builtinCount), upper.instruments.at (BD));
}

// In that file, a write onto exactly another entry's name replaces that entry, after the
// question as for any other: no two entries end up with one name. A change of case only,
// to a name no other entry has exactly, still replaces nothing.
TEST_F (UserPatternLibrary, AWriteOntoExactlyATwinsNameReplacesThatTwin)
{
    const juce::String original = R"([{"name": "Dup", "section": "User", "instruments": {"BD": "x..............."}},)"
                                  R"({"name": "dup", "section": "User", "instruments": {"BD": ".x.............."}},)"
                                  R"({"name": "Keep", "section": "User", "instruments": {"BD": "..x............."}}])";
    // Steps that no stored entry has, so a save that took effect can be told from the entry it
    // replaced.
    const juce::String savedKick = "xxxx............";

    struct Case
    {
        const char* what;
        int renamed;                  // user entry 0..2, or -1 for a save
        juce::String newName;
        juce::String replacedKick;    // empty: nothing replaced
        // The listed patterns after the write, in file order. A renamed entry keeps its place, and
        // a save takes the place of the entry it replaces.
        std::vector<juce::String> after;
    };

    // "Dup", "dup" and "DUP" are one identity, so the exact spelling decides which entry is
    // replaced. Renaming "Keep" to "dup" replaces "dup" and leaves "Dup" alone, while "DUP" is no
    // entry's exact name and so replaces nothing when it comes from "dup".
    const std::vector<Case> cases {
        { "dup renamed to its twin's name", 1, "Dup", "x...............", { "Dup/User", "Keep/User" } },
        { "Dup renamed to its twin's name", 0, "dup", ".x..............", { "dup/User", "Keep/User" } },
        { "Keep renamed to the lower twin's name", 2, "dup", ".x..............", { "Dup/User", "dup/User" } },
        { "a save of the lower twin's name", -1, "dup", ".x..............", { "Dup/User", "dup/User", "Keep/User" } },
        { "dup's case changed to a name no entry has", 1, "DUP", "", { "Dup/User", "DUP/User", "Keep/User" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeFile (original);
        Kadro::PatternLibrary library;
        library.reload();

        // -1 says that no listed entry is being renamed, so nothing is left out when looking for
        // the one that would be replaced.
        const int renamedIndex = c.renamed < 0 ? -1 : builtinCount + c.renamed;
        const auto written = c.renamed < 0 ? userPattern (c.newName, "User", savedKick) : *library.find (renamedIndex);
        // One call for both kinds of write, so the unasked and the confirmed attempt differ in
        // nothing but confirmed.
        const auto write = [&] (const std::optional<Kadro::PatternData>& confirmed)
        {
            return c.renamed < 0 ? library.saveUserPattern (written, confirmed)
                                 : library.renameUserPatternEntry (written, c.newName, "User", confirmed);
        };

        const auto replaced = library.findReplacedUserPattern (c.newName, "User", renamedIndex);
        EXPECT_EQ (replaced.has_value() ? replaced->instruments.at (BD) : juce::String(), c.replacedKick);

        if (replaced.has_value())
        {
            EXPECT_EQ (write (std::nullopt), Kadro::PatternLibrary::identityTaken) << "not unasked";
            EXPECT_EQ (file.loadFileAsString(), original);
        }

        // In the last case replaced is empty, so this is an unconfirmed write that must go through
        // without a question.
        EXPECT_GE (write (replaced), 0);
        EXPECT_EQ (userNamesAndCategories (library), c.after);

        for (const int index : library.getUserIndexes())
        {
            // The entry under the new name must hold the steps that were written, not those of the
            // entry it replaced.
            if (library.find (index)->name == c.newName)
            {
                EXPECT_EQ (kickOf (library, index), written.instruments.at (BD));
            }
        }
    }
}

// Two instances over one file: A lists APat and renames it to DPat, which B saved after A
// last read the file. The rename reads the file as it is then and asks.
TEST_F (UserPatternLibrary, ARenameOntoAPatternAnotherInstanceJustSavedIsRefusedUnasked)
{
    Kadro::PatternLibrary a, b;
    // The save also brings A's own list up to date, which findPattern on the next line relies on.
    ASSERT_GE (a.saveUserPattern (userPattern ("APat", "User", "x.x.x.x.x.x.x.x.")), 0);
    ASSERT_FALSE (a.findReplacedUserPattern ("DPat", "User", a.findPattern ("APat", "User", true)).has_value());

    ASSERT_GE (b.saveUserPattern (userPattern ("DPat", "User", "x...x...x...x...")), 0);
    EXPECT_EQ (a.renameUserPattern ("APat", "User", "DPat", "User"), Kadro::PatternLibrary::identityTaken);
    // A save onto the same name is refused for the same reason as the rename.
    EXPECT_EQ (a.saveUserPattern (userPattern ("DPat", "User", "xxxx")), Kadro::PatternLibrary::identityTaken);

    // The refused calls wrote nothing. Once A has read the file, it can look up B's pattern, which
    // is what has to be passed as confirmed.
    a.reload();
    EXPECT_EQ (userNamesAndCategories (a), (std::vector<juce::String> { "APat/User", "DPat/User" }));
    const auto dPat = a.findReplacedUserPattern ("dpat", "user", a.findPattern ("APat", "User", true));
    ASSERT_TRUE (dPat.has_value());
    EXPECT_EQ (dPat->instruments.at (BD), "x...x...x...x...");

    EXPECT_GE (a.renameUserPattern ("APat", "User", "DPat", "User", dPat), 0);
    EXPECT_EQ (userNamesAndCategories (a), (std::vector<juce::String> { "DPat/User" }));
    // APat's steps under the new name. The pattern that B saved is gone.
    EXPECT_EQ (kickOf (a, builtinCount), "x.x.x.x.x.x.x.x.");
}

TEST_F (UserPatternLibrary, DeletingRemovesEveryEntryOfTheIdentity)
{
    writeFile (R"([{"name": "Groove", "section": "User", "instruments": {}},)"
               R"({"name": "Keep", "section": "User", "instruments": {}},)"
               R"({"name": "groove", "section": "USER", "instruments": {}}])");

    Kadro::PatternLibrary library;
    library.reload();

    // Deleting by identity takes out the first and the last entry together, whereas
    // deleteUserPatternEntry removes just the one it is given.
    EXPECT_TRUE (library.deleteUserPattern (" Groove", "User "));
    EXPECT_EQ (userNamesAndCategories (library), (std::vector<juce::String> { "Keep/User" }));

    const auto before = file.loadFileAsString();
    // The time is compared as well as the text, because writing the same text again would leave
    // the text equal. A delete that matches nothing must not write at all.
    const auto modified = file.getLastModificationTime();
    EXPECT_FALSE (library.deleteUserPattern ("Groove", "User"));
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (file.getLastModificationTime(), modified);
}

TEST_F (UserPatternLibrary, ChangesSeeOtherInstancesWrites)
{
    Kadro::PatternLibrary first, second;
    first.reload();
    second.reload();

    // The second library loaded its list before this save, so from here on its list is out of
    // date.
    ASSERT_EQ (first.saveUserPattern (userPattern ("From First", "User")), builtinCount);
    // The second library never reloaded, but its save reads the file afresh.
    ASSERT_EQ (second.saveUserPattern (userPattern ("From Second", "User")), builtinCount + 1);
    EXPECT_EQ (userNamesAndCategories (second), (std::vector<juce::String> { "From First/User", "From Second/User" }));
}

// Two instances over one file, as two editor windows share it: A lists [BPat, APat, CPat]
// and B deletes BPat. A sees that the file changed without reading it; once A reads it,
// A's old indexes name other patterns, but each identity still names its own pattern.
TEST_F (UserPatternLibrary, AnotherInstancesChangeMovesIndexesButNotIdentities)
{
    Kadro::PatternLibrary a, b;
    a.reload();
    const std::vector<std::pair<juce::String, juce::String>> listed { { "BPat", "x..............." }, { "APat", "x.x.x.x.x.x.x.x." },
                                                                      { "CPat", "xxxxxxxxxxxxxxxx" } };
    for (const auto& [name, kick] : listed)
        ASSERT_GE (a.saveUserPattern (userPattern (name, "User", kick)), 0);
    b.reload();

    // Found by identity despite the blanks and the case, as the second of the three user patterns.
    const int aPat = a.findPattern (" apat ", "user", true);
    ASSERT_EQ (aPat, builtinCount + 1);
    EXPECT_EQ (a.findPattern ("APat", "User", false), -1) << "no built-in of that identity";
    EXPECT_FALSE (a.userFileChangedSinceReload());
    // Stands for what a list built from A would remember. The revision must change when a reload
    // finds other content, and stay when it finds the same.
    const auto revision = a.getRevision();

    ASSERT_TRUE (b.deleteUserPattern ("BPat", "User"));
    EXPECT_TRUE (a.userFileChangedSinceReload()) << "seen without reading the file";
    EXPECT_EQ (a.find (aPat)->name, "APat") << "nothing moves before A reads the file";

    // A's delete of the row it still shows finds nothing to remove and writes nothing
    EXPECT_FALSE (a.deleteUserPattern ("BPat", "User"));
    a.reload();
    EXPECT_FALSE (a.userFileChangedSinceReload());
    // B's delete is what A has now read, so a list built under the old revision has to be built
    // again.
    EXPECT_NE (a.getRevision(), revision);
    EXPECT_EQ (a.find (aPat)->name, "CPat") << "the index A listed APat under now names CPat";
    EXPECT_EQ (a.findPattern ("BPat", "User", true), -1);

    // by identity, load, rename and delete act on APat
    const int found = a.findPattern ("APat", "User", true);
    ASSERT_EQ (found, builtinCount);
    EXPECT_EQ (a.find (found)->instruments.at (BD), "x.x.x.x.x.x.x.x.");
    EXPECT_EQ (a.renameUserPattern ("APat", "User", "APat v2", "User"), builtinCount);
    // Notice works both ways: A's rename is a change that B has not read yet.
    EXPECT_TRUE (b.userFileChangedSinceReload());
    b.reload();
    EXPECT_EQ (userNamesAndCategories (b), (std::vector<juce::String> { "APat v2/User", "CPat/User" }));
    EXPECT_EQ (b.find (b.findPattern ("CPat", "User", true))->instruments.at (BD), "xxxxxxxxxxxxxxxx") << "CPat untouched";

    ASSERT_TRUE (a.deleteUserPattern ("APat v2", "User"));
    // A's own delete updates its list, so no reload is needed before looking at it.
    EXPECT_EQ (userNamesAndCategories (a), (std::vector<juce::String> { "CPat/User" }));

    // a read that finds the file as it was keeps the revision: lists built from it stay current
    const auto now = a.getRevision();
    a.reload();
    EXPECT_EQ (a.getRevision(), now);
}

// Two instances saving at the same moment: each read-modify-write holds the file's lock,
// so every save that reported success is in the file.
TEST_F (UserPatternLibrary, SimultaneousSavesOfTwoInstancesAreAllKept)
{
    // Many saves on both sides make it likely that the two threads overlap between reading and
    // writing, which is where a save would be lost without the lock.
    constexpr int savesEach = 40;
    std::atomic<int> failures { 0 };

    // Each thread has a library of its own, as two instances would, so they share only the file.
    // failures is atomic because both threads count into it.
    const auto saveMany = [&] (const juce::String& prefix)
    {
        Kadro::PatternLibrary library;
        for (int i = 0; i < savesEach; ++i)
            if (library.saveUserPattern (userPattern (prefix + juce::String (i), "User")) < 0)
                ++failures;
    };

    std::thread first (saveMany, juce::String ("First "));
    std::thread second (saveMany, juce::String ("Second "));
    // saveMany holds references to locals of the test, so both threads must end before the count
    // is read and the test returns.
    first.join();
    second.join();

    EXPECT_EQ (failures.load(), 0);
    // The two prefixes make all 80 names different, so no save replaces another, and a lost one
    // shows as a smaller number.
    EXPECT_EQ (readUserPatterns().size(), (size_t) (2 * savesEach));
}
