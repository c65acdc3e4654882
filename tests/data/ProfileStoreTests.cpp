/*
 * Exercises saving and deleting user kits through DeviceProfileLibrary against real files in a
 * KitTestFolder, which is created before the library that is to use it. Outcomes are checked from
 * several sides: the return value, the conflict flag, the entries and bytes on disk, and what a
 * newly built library reads back. A kit's revision is the hash of its canonical text, and a writer
 * passes the revision it believes is stored; a mismatch is a conflict, while other refusals leave
 * the flag false. The last test races two threads on one revision.
 */
#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <thread>
#include <unistd.h>

#include "core/model/InstrumentRow.h"
#include "data/DeviceProfileLibrary.h"
#include "data/KitTestFolder.h"
#include "data/ProfileFolderWatch.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/NamedLock.h"

namespace
{

// Builds a kit whose content depends only on its arguments, so calling it again with the same ones
// gives the same revision; the Delete test uses that to name the stored revision. The label goes
// into each instrument row, so a different label under the same id is enough to get a different
// revision.
DeviceProfiles::DeviceProfile makeKit (const juce::String& id, const juce::String& label = "Kick")
{
    DeviceProfiles::DeviceProfile kit;
    kit.id = id;
    kit.name = "My " + id;
    kit.vendor = "Me";
    kit.description = "Mine.";
    kit.isFactory = false;

    for (int row = 0; row < numInstrumentRows; ++row)
        kit.instruments[row] = { { { 36 + row, label, true } }, 0, 10 };

    return kit;
}

// Forwards to saveUserProfile with the optional arguments last. With createNew set, a file that
// already exists makes the save fail, as RefusedWrites shows.
bool save (DeviceProfileLibrary& library, const DeviceProfiles::DeviceProfile& kit, const juce::String& expected,
           bool* conflict = nullptr, bool createNew = false)
{
    return library.saveUserProfile (kit, expected, conflict, createNew);
}

// Reads raw bytes, because loading as a string would hide a byte-order mark. A file that does not
// exist gives an empty block, not an error.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** Every entry of the folder that a kit listing could ever see: no hidden names. */
juce::StringArray visibleEntries (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        if (! entry.getFile().getFileName().startsWith ("."))
            names.add (entry.getFile().getFileName());
    // Directory order is not defined, so the names are sorted to make the result comparable with a
    // fixed list.
    names.sort (false);
    return names;
}

} // namespace

TEST (ProfileStore, IdRuleIsCheckedBeforeTheLockAndTheCounter)
{
    const KitTestFolder folder;
    DeviceProfileLibrary library;

    // Covers the empty id, one character over the limit of 128, and characters outside letters,
    // digits, "_" and "-". The id becomes the file name, so a slash or ".." could lead out of the
    // profiles folder.
    const juce::String refused[] = { "", juce::String::repeatedString ("a", 129), "my.kit", "a/b", "a b",
                                     "..", "kit\n", juce::String::fromUTF8 ("k\xc3\xa9t"), "../escape" };

    for (const auto& id : refused)
    {
        SCOPED_TRACE (id);
        const auto generation = profileStoreGeneration.load();
        // Starts as true so that the checks below prove the call itself clears the flag: a bad id
        // is a refusal, not a conflict.
        bool conflict = true;

        EXPECT_FALSE (save (library, makeKit (id), {}, &conflict));
        EXPECT_FALSE (conflict);
        EXPECT_FALSE (library.deleteUserProfile (id, {}, &conflict));
        EXPECT_FALSE (conflict);
        EXPECT_EQ (profileStoreGeneration.load(), generation);
    }

    EXPECT_FALSE (folder.base.getChildFile ("locks").exists());      // the lock was never touched
    EXPECT_FALSE (folder.profiles().exists());

    // The longest and the most varied ids the rule allows.
    for (const auto& id : { juce::String::repeatedString ("a", 128), juce::String ("Az09_-") })
    {
        SCOPED_TRACE (id);
        const auto generation = profileStoreGeneration.load();
        EXPECT_TRUE (save (library, makeKit (id), {}));
        // A successful save moves the counter by exactly two, for example from 4 to 6, which is
        // why it is read again for each id.
        EXPECT_EQ (profileStoreGeneration.load(), generation + 2);
        EXPECT_TRUE (folder.profiles().getChildFile (id + ".json").existsAsFile());
    }
}

TEST (ProfileStore, WriteHoldsTheCanonicalTextAndUpdatesTheLibrary)
{
    const KitTestFolder folder;
    DeviceProfileLibrary library;
    library.activeProfileId = "tr8s";
    const auto kit = makeKit ("user_0123456789abcdef0123456789abcdef");

    // Both flags are set on the input while the expected text comes from the plain kit, so a
    // caller's factory flags must leave no trace in the file or in the library's list.
    auto factoryFlagged = kit;
    factoryFlagged.isFactory = true;
    factoryFlagged.legacyFactory = true;
    ASSERT_TRUE (save (library, factoryFlagged, {}));

    const auto file = folder.profiles().getChildFile (kit.id + ".json");
    const auto bytes = bytesOf (file);
    const auto expected = kit.toCanonicalText().toStdString();
    ASSERT_EQ (bytes.toString().toStdString(), expected);
    // The block yields char, which can be signed: without the cast a 0xef byte would compare as
    // -17 and this check would pass with the mark present.
    EXPECT_NE ((juce::uint8) bytes[0], 0xef);                              // no byte-order mark
    EXPECT_TRUE (bytes.toString().contains ("\r\n"));
    // Once each CR LF pair is taken out, a remaining LF would be one written without its CR.
    EXPECT_FALSE (bytes.toString().replace ("\r\n", "").containsChar ('\n'));

    EXPECT_EQ (visibleEntries (folder.profiles()), juce::StringArray { kit.id + ".json" });
    // visibleEntries() leaves out hidden names but this count does not, so a dot-named leftover
    // would show up here.
    EXPECT_EQ (folder.profiles().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);  // no temporary left

    const auto* stored = library.findProfile (kit.id);
    ASSERT_NE (stored, nullptr);
    EXPECT_FALSE (stored->isFactory);
    EXPECT_FALSE (stored->legacyFactory);
    // 28 factory kits plus the saved one. The new kit must not displace the first factory entry or
    // change which kit is active.
    EXPECT_EQ (library.profiles.size(), 29u);
    EXPECT_EQ (library.profiles[0].id, "gm_standard");
    EXPECT_EQ (library.contentHash, computeProfileContentHash());
    EXPECT_EQ (library.activeProfileId, "tr8s");

    // Overwriting replaces the kit in place; a fresh library reads what was written.
    auto renamed = kit;
    renamed.name = "Renamed";
    // The file still holds the first version, so that version's revision is the one to expect, not
    // the revision of the renamed kit.
    ASSERT_TRUE (save (library, renamed, kit.getRevision()));
    EXPECT_EQ (library.profiles.size(), 29u);
    EXPECT_EQ (library.findProfile (kit.id)->name, "Renamed");
    EXPECT_EQ (DeviceProfileLibrary().findProfile (kit.id)->getRevision(), renamed.getRevision());
}

TEST (ProfileStore, RefusedWrites)
{
    const KitTestFolder folder;
    DeviceProfileLibrary library;
    bool conflict = true;

    // A factory id.
    EXPECT_FALSE (save (library, makeKit ("gm_standard"), {}, &conflict));
    EXPECT_FALSE (conflict);
    EXPECT_FALSE (folder.profiles().getChildFile ("gm_standard.json").exists());

    // createNew over an existing file.
    ASSERT_TRUE (save (library, makeKit ("mine"), {}));
    // The label differs from the stored one, so if this write went through, reading back would
    // give "Other" instead of "Kick".
    EXPECT_FALSE (save (library, makeKit ("mine", "Other"), {}, &conflict, true));
    EXPECT_FALSE (conflict);
    EXPECT_EQ (DeviceProfileLibrary().findProfile ("mine")->instruments.at (BD).variants[0].label, "Kick");

    // The target is a symbolic link: refused, and what it points to is untouched.
    const auto outside = folder.base.getChildFile ("outside.json");
    outside.replaceWithText ("keep");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(),
                          folder.profiles().getChildFile ("linked.json").getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (save (library, makeKit ("linked"), {}));
    EXPECT_EQ (outside.loadFileAsString(), "keep");
    // The link must still be a link: the save may neither write through it nor replace it with a
    // regular file.
    EXPECT_TRUE (folder.profiles().getChildFile ("linked.json").isSymbolicLink());

    // A file where the profiles folder should be: every write fails.
    const KitTestFolder occupied;
    // Only the parent is created, which leaves the folder's own name free to be taken by a plain
    // file.
    occupied.profiles().getParentDirectory().createDirectory();
    occupied.profiles().replaceWithText ("not a folder");
    DeviceProfileLibrary other;
    EXPECT_FALSE (save (other, makeKit ("a"), {}));
    EXPECT_FALSE (save (other, makeKit ("b"), {}, nullptr, true));
    EXPECT_EQ (occupied.profiles().loadFileAsString(), "not a folder");

    // A linked profiles folder.
    const KitTestFolder linked;
    const auto elsewhere = linked.base.getChildFile ("elsewhere");
    // The link's target is a real, empty directory, so a save that followed the link would have
    // somewhere to write. The zero count below also covers hidden temporaries.
    elsewhere.createDirectory();
    linked.profiles().getParentDirectory().createDirectory();
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), linked.profiles().getFullPathName().toRawUTF8()), 0);
    DeviceProfileLibrary third;
    EXPECT_FALSE (save (third, makeKit ("a"), {}));
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (ProfileStore, Revisions)
{
    const KitTestFolder folder;
    DeviceProfileLibrary library;
    const auto kit = makeKit ("mine");
    ASSERT_TRUE (save (library, kit, {}));

    const auto revision = kit.getRevision();
    const auto file = folder.profiles().getChildFile ("mine.json");
    const auto utf8 = bytesOf (file);
    // Holds because a save writes exactly the canonical text, line endings included. After an edit
    // by hand the file's bytes may hash differently although the revision is unchanged, as shown
    // further down.
    EXPECT_EQ (revision, juce::SHA256 (utf8.getData(), utf8.getSize()).toHexString());   // SHA-256 of the written bytes

    EXPECT_TRUE (userProfileFileMatchesRevision ("mine", revision));
    // Revisions are hex text and compare without regard to case.
    EXPECT_TRUE (userProfileFileMatchesRevision ("mine", revision.toUpperCase()));
    EXPECT_FALSE (userProfileFileMatchesRevision ("mine", juce::String::repeatedString ("0", 64)));
    EXPECT_FALSE (userProfileFileMatchesRevision ("other", revision));

    // The same kit rewritten by hand on one line keeps its revision; one label changes it.
    juce::var json;
    ASSERT_TRUE (SafeJson::parse (file.loadFileAsString(), json).wasOk());
    file.replaceWithText (SafeJson::toJsonText (json, false));
    // The match therefore depends on the parsed kit, not on spacing or line breaks in the file.
    EXPECT_TRUE (userProfileFileMatchesRevision ("mine", revision));

    // Changes the label of a single row; the other rows keep "Kick".
    file.replaceWithText (file.loadFileAsString().replaceFirstOccurrenceOf ("\"Kick\"", "\"Kick!\""));
    EXPECT_FALSE (userProfileFileMatchesRevision ("mine", revision));

    // A file whose id differs from its name never matches.
    folder.writeProfileFile ("stolen.json", kit.toCanonicalText());
    // The content is that of "mine", so its hash would equal the revision; the id inside the file
    // is what rules out the match.
    EXPECT_FALSE (userProfileFileMatchesRevision ("stolen", revision));

    // A stale writer gets the conflict and changes nothing.
    bool conflict = false;
    // The file now says "Kick!" while the revision belongs to "Kick". This library last saved
    // exactly that revision, so the conflict has to come from comparing with the file on disk.
    const auto before = bytesOf (file);
    EXPECT_FALSE (save (library, makeKit ("mine", "Stale"), revision, &conflict));
    EXPECT_TRUE (conflict);
    EXPECT_EQ (bytesOf (file), before);

    // A writer that names the current revision (upper case) wins.
    juce::var current;
    ASSERT_TRUE (SafeJson::parse (file.loadFileAsString(), current).wasOk());
    // The edited content exists only in the file, so its revision is computed from there and not
    // from a kit in memory.
    const auto currentRevision = parseDeviceProfileJson (current).getRevision();
    EXPECT_TRUE (save (library, makeKit ("mine", "Fresh"), currentRevision.toUpperCase(), &conflict));
    EXPECT_FALSE (conflict);

    // An expected revision for a file that does not exist is a conflict.
    EXPECT_FALSE (save (library, makeKit ("newkit"), revision, &conflict));
    // A caller that expects an existing version is told it is not there, instead of having the kit
    // created anew.
    EXPECT_TRUE (conflict);
}

TEST (ProfileStore, Delete)
{
    const KitTestFolder folder;
    DeviceProfileLibrary library;
    ASSERT_TRUE (save (library, makeKit ("one"), {}));
    ASSERT_TRUE (save (library, makeKit ("two"), {}));
    // Makes the kit deleted later the active one, so that the fallback can be observed.
    library.activeProfileId = "two";
    bool conflict = false;

    // Wrong revision: conflict, nothing removed.
    EXPECT_FALSE (library.deleteUserProfile ("one", juce::String::repeatedString ("a", 64), &conflict));
    // The revision passed has the right length and valid hex digits, so it fails as a mismatch and
    // not for its form.
    EXPECT_TRUE (conflict);
    EXPECT_NE (library.findProfile ("one"), nullptr);

    // A listed kit whose file is already gone: success, removed from the list.
    folder.profiles().getChildFile ("one.json").deleteFile();
    EXPECT_TRUE (library.deleteUserProfile ("one", {}, &conflict));
    // The flag was true from the failed attempt above, so this also shows that a successful delete
    // clears it.
    EXPECT_FALSE (conflict);
    EXPECT_EQ (library.findProfile ("one"), nullptr);

    // Deleting the active kit with its revision makes "gm_standard" active.
    EXPECT_TRUE (library.deleteUserProfile ("two", makeKit ("two").getRevision().toUpperCase(), &conflict));
    // The revision came from a rebuilt kit with the same content and was given in upper case, and
    // it still counts as the stored one.
    EXPECT_FALSE (folder.profiles().getChildFile ("two.json").exists());
    EXPECT_EQ (library.activeProfileId, "gm_standard");
    EXPECT_EQ (library.contentHash, computeProfileContentHash());
    // Two kits were added to the 28 factory ones and both are gone again, so 30 has gone back to
    // 28.
    EXPECT_EQ (library.profiles.size(), 28u);

    // Nothing to delete: unknown ids and factory kits.
    EXPECT_FALSE (library.deleteUserProfile ("two", {}));
    EXPECT_FALSE (library.deleteUserProfile ("gm_standard", {}));
    EXPECT_NE (library.findProfile ("gm_standard"), nullptr);

    // Deleted means gone: a fresh library does not find it again.
    EXPECT_EQ (DeviceProfileLibrary().findProfile ("two"), nullptr);
}

TEST (ProfileStore, TwoThreadsSavingTheSameRevisionExactlyOneWins)
{
    const KitTestFolder folder;
    const juce::String id = "shared";

    {
        DeviceProfileLibrary setup;
        ASSERT_TRUE (save (setup, makeKit (id, "Start"), {}));
    }

    // Shared between this thread and the watcher without a lock, hence atomic.
    std::atomic<bool> watching { true };
    std::atomic<int> strayEntries { 0 };

    // Watches the folder the whole time: a listing must never see anything but the kit.
    std::thread watcher ([&]
    {
        while (watching)
            for (const auto& name : visibleEntries (folder.profiles()))
                if (name != id + ".json")
                    ++strayEntries;
    });

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE (round);
        // Read anew from disk in each round, since the last winner's save changed the revision.
        // Both writers get this same value, so whichever comes second finds a different one
        // stored.
        const auto expected = DeviceProfileLibrary().findProfile (id)->getRevision();

        std::atomic<int> ready { 0 };
        bool won[2] {}, conflicted[2] {};
        std::thread writers[2];

        for (int w = 0; w < 2; ++w)
        {
            // The writer number is captured by value because the loop changes it while the thread
            // may still be starting; the rest is captured by reference and outlives the threads,
            // which are joined within the round.
            writers[w] = std::thread ([&, w]
            {
                DeviceProfileLibrary library;                          // each thread its own library and lock object
                const auto kit = makeKit (id, "Round " + juce::String (round) + " writer " + juce::String (w));
                // A simple start gate: the library and kit are built first, then each thread spins
                // until both have counted themselves in, so the two saves begin close together.
                ++ready;
                while (ready < 2) {}
                // Each thread writes only its own array element, and the results are read after
                // the joins, so the plain bools need no lock.
                won[w] = library.saveUserProfile (kit, expected, &conflicted[w]);
            });
        }

        for (auto& t : writers)
            t.join();

        EXPECT_NE (won[0], won[1]);
        EXPECT_NE (conflicted[0], conflicted[1]);
        // With the two checks above this ties the loss to the conflict: if writer 0 won, the flags
        // are won {true, false} and conflicted {false, true}.
        EXPECT_EQ (won[0], conflicted[1]);

        const auto winner = won[0] ? 0 : 1;
        // Checks the stored content too, since the loser could report a conflict and still have
        // overwritten the file.
        EXPECT_EQ (DeviceProfileLibrary().findProfile (id)->instruments.at (BD).variants[0].label,
                   "Round " + juce::String (round) + " writer " + juce::String (winner));
    }

    // The watcher uses locals of this test by reference, so it is stopped and joined before the
    // count is read and they go out of scope.
    watching = false;
    watcher.join();
    EXPECT_EQ (strayEntries.load(), 0);
    // Hidden names count here, so after 40 rounds no temporary may remain beside the kit.
    EXPECT_EQ (folder.profiles().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
