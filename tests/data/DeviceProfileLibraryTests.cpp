/*
 * Runs the kit library against real files in a test folder: which files become kits, in what order
 * they are listed, how changes are noticed and how the startup favourite is stored. A
 * KitTestFolder has to exist and be filled before a library is constructed, because the library
 * reads the folder at that point. The content hash depends on names and bytes, the fingerprint on
 * file details and a store-wide counter, so the two can disagree about whether something changed.
 * Symbolic links are refused as kits, as the folder and as the favourite's file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "data/DeviceProfileLibrary.h"
#include "data/KitTestFolder.h"
#include "data/ProfileFolderWatch.h"
#include "data/StartupKitFile.h"

namespace
{

// The id and name go into the JSON without escaping, so they must not contain quotes or
// backslashes.
juce::String kitText (const juce::String& id, const juce::String& name = "My Kit", int note = 36)
{
    return "{\"id\": \"" + id + "\", \"name\": \"" + name + "\", \"instruments\": {\"BD\": {\"notes\": ["
         + juce::String (note) + "], \"labels\": [\"Kick\"]}}}";
}

/** A valid kit padded with blanks to exactly size bytes. */
juce::String kitTextOfSize (const juce::String& id, size_t size)
{
    auto text = kitText (id);
    // Blanks after the closing brace are valid JSON. size must not be smaller than the kit itself,
    // or the unsigned subtraction wraps around.
    return text + juce::String::repeatedString (" ", (int) (size - (size_t) text.getNumBytesAsUTF8()));
}

// Keeps the order of the library, so a comparison checks the order as well as the ids.
juce::StringArray userIds (const DeviceProfileLibrary& library)
{
    juce::StringArray ids;
    for (const auto& kit : library.profiles)
        if (! kit.isFactory)
            ids.add (kit.id);
    return ids;
}

void makeSymlink (const juce::File& target, const juce::File& link)
{
    // A failed ASSERT leaves just this helper. The test is marked as failed but carries on without
    // the link.
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
}

} // namespace

TEST (DeviceProfileLibrary, WithoutAProfilesFolderHoldsTheFactoryKitsSorted)
{
    const KitTestFolder folder;
    // The counter is shared by the whole process and another test raises it, so it is read here
    // and not assumed to have a fixed value.
    const auto generation = profileStoreGeneration.load();
    const DeviceProfileLibrary library;

    ASSERT_EQ (library.profiles.size(), 28u);
    EXPECT_EQ (library.profiles[0].id, "gm_standard");
    EXPECT_EQ (library.profiles[1].id, "multi_channel");

    // Starts at 3 so that the first pair compared is entries 2 and 3. The two kits in front are
    // placed by id and need not fit the order by name.
    for (size_t i = 3; i < library.profiles.size(); ++i)
        EXPECT_LE (library.profiles[i - 1].name.compareIgnoreCase (library.profiles[i].name), 0)
            << library.profiles[i - 1].name << " / " << library.profiles[i].name;

    EXPECT_EQ (library.activeProfileId, "gm_standard");
    EXPECT_EQ (library.contentHash, "missing");
    // Without a folder the counter is followed by ":missing", while file entries are introduced by
    // "|".
    EXPECT_EQ (computeProfileFolderFingerprint(), juce::String (generation) + ":missing");
}

TEST (DeviceProfileLibrary, KitOrder)
{
    DeviceProfiles::DeviceProfile gm, multi, alpha, beta;
    // By name "zzz" would come last and "aaa" first, so the expected order can come from the ids
    // alone.
    gm.id = "gm_standard";     gm.name = "zzz";
    multi.id = "multi_channel"; multi.name = "aaa";
    alpha.id = "x";             alpha.name = "alpha";
    beta.id = "y";              beta.name = "Beta";

    // A kit must not come before itself: std::sort requires a strict order and is undefined
    // without one.
    EXPECT_FALSE (compareDeviceProfiles (gm, gm));
    EXPECT_TRUE (compareDeviceProfiles (gm, multi));
    EXPECT_FALSE (compareDeviceProfiles (multi, gm));
    EXPECT_TRUE (compareDeviceProfiles (multi, alpha));
    EXPECT_TRUE (compareDeviceProfiles (alpha, beta));     // ignoring case
    EXPECT_FALSE (compareDeviceProfiles (beta, alpha));
}

TEST (DeviceProfileLibrary, UserFileSkipRules)
{
    struct Case
    {
        const char* name;
        // Fills the folder before the library is constructed, so the kit list already reflects it.
        std::function<void (const KitTestFolder&)> make;
        juce::StringArray listedUserIds;
    };

    // The size limit is 4 * 1024 * 1024 = 4194304 bytes and is inclusive, so one byte more drops
    // the file. The 100000 open brackets must end in a refused file and not in endless nesting of
    // the parser. A kit that carries a factory id is dropped, so the built-in one keeps its place.
    const std::vector<Case> cases = {
        { "a valid kit is listed", [] (auto& f) { f.writeProfileFile ("mine.json", kitText ("mine")); }, { "mine" } },
        { "0 bytes", [] (auto& f) { f.writeProfileFile ("mine.json", ""); }, {} },
        { "exactly 4 MiB", [] (auto& f) { f.writeProfileFile ("mine.json", kitTextOfSize ("mine", 4194304)); }, { "mine" } },
        { "4,194,305 bytes", [] (auto& f) { f.writeProfileFile ("mine.json", kitTextOfSize ("mine", 4194305)); }, {} },
        { "not JSON", [] (auto& f) { f.writeProfileFile ("mine.json", "{\"id\": \"mine\","); }, {} },
        { "deeper than the parser allows", [] (auto& f) { f.writeProfileFile ("mine.json", juce::String::repeatedString ("[", 100000)); }, {} },
        { "symbolic link", [] (auto& f) {
              // The real file lies outside the profiles folder and is a valid kit, so the link is
              // the one reason to skip it.
              const auto real = f.base.getChildFile ("real.json");
              real.replaceWithText (kitText ("mine"));
              f.profiles().createDirectory();
              makeSymlink (real, f.profiles().getChildFile ("mine.json")); }, {} },
        { "hidden file", [] (auto& f) { f.writeProfileFile (".mine.json", kitText ("mine")); }, {} },
        { "not *.json", [] (auto& f) { f.writeProfileFile ("mine.txt", kitText ("mine")); }, {} },
        { "factory id", [] (auto& f) { f.writeProfileFile ("gm_standard.json", kitText ("gm_standard", "Fake GM")); }, {} },
        { "empty id", [] (auto& f) { f.writeProfileFile ("mine.json", kitText ("")); }, {} },
        { "JSON array", [] (auto& f) { f.writeProfileFile ("mine.json", "[1, 2]"); }, {} },
        { "listed under its id, not its file name", [] (auto& f) { f.writeProfileFile ("other.json", kitText ("mine")); }, { "mine" } },
        { "UTF-16 with byte-order mark", [] (auto& f) {
              f.profiles().createDirectory();
              // The two flags ask for UTF-16 and for the byte-order mark in front, by which the
              // reader can recognise the encoding.
              f.profiles().getChildFile ("mine.json").replaceWithText (kitText ("mine"), true, true, nullptr); }, { "mine" } },
        { "linked profiles folder is missing", [] (auto& f) {
              const auto real = f.base.getChildFile ("elsewhere");
              real.createDirectory();
              real.getChildFile ("mine.json").replaceWithText (kitText ("mine"));
              // Creates the parent alone, because symlink() fails when the name of the link is
              // already taken.
              f.profiles().getParentDirectory().createDirectory();
              makeSymlink (real, f.profiles()); }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new folder for each case keeps the files of one from showing up in the next.
        const KitTestFolder folder;
        c.make (folder);
        const DeviceProfileLibrary library;
        EXPECT_EQ (userIds (library), c.listedUserIds);
        // Skipped files must not cost a built-in kit either, so the total is checked along with
        // the user ids.
        EXPECT_EQ (library.profiles.size(), 28u + (size_t) c.listedUserIds.size());
        EXPECT_TRUE (library.findProfile ("gm_standard")->isFactory);
        // Matters for the "Fake GM" case: the built-in name has to survive it.
        EXPECT_EQ (library.findProfile ("gm_standard")->name, "General MIDI");
    }
}

TEST (DeviceProfileLibrary, OneKitPerIdPreferringTheFileNamedAfterIt)
{
    // One name sorts before "mine.json" and the other after it, so the result cannot come from the
    // order in which the files are read.
    for (const auto* otherName : { "a-first.json", "z-last.json" })
    {
        SCOPED_TRACE (otherName);
        const KitTestFolder folder;
        folder.writeProfileFile (otherName, kitText ("mine", "From other file"));
        folder.writeProfileFile ("mine.json", kitText ("mine", "From own file"));

        const DeviceProfileLibrary library;
        EXPECT_EQ (userIds (library), juce::StringArray { "mine" });
        EXPECT_EQ (library.findProfile ("mine")->name, "From own file");
    }

    const KitTestFolder folder;
    folder.writeProfileFile ("b.json", kitText ("mine", "B"));
    folder.writeProfileFile ("a.json", kitText ("mine", "A"));
    const DeviceProfileLibrary library;
    // Neither file is named after the id here. One kit must remain, and the test leaves open which
    // of the two it is.
    EXPECT_EQ (userIds (library), juce::StringArray { "mine" });
}

TEST (DeviceProfileLibrary, ContentHashValues)
{
    const KitTestFolder folder;
    EXPECT_EQ (computeProfileContentHash(), "missing");

    folder.profiles().createDirectory();
    // An empty folder has a hash of its own, the starting value with nothing added, and so differs
    // from a folder that is missing.
    EXPECT_EQ (computeProfileContentHash(), "cbf29ce484222325");          // FNV-1a offset basis

    folder.writeProfileFile ("a.json", "{}");
    // The zero byte keeps name and content apart; without it, moving characters from one to the
    // other would give the same hash.
    EXPECT_EQ (computeProfileContentHash(), "e8d2a62f3397d274");           // "a.json\0{}"

    folder.profiles().getChildFile ("a.json").moveFileTo (folder.profiles().getChildFile ("b.json"));
    EXPECT_EQ (computeProfileContentHash(), "bc638220bd8e683d");           // renaming changes it

    folder.writeProfileFile ("a.json", "[]");
    // Sorted by name: "a.json\0[]" then "b.json\0{}".
    folder.profiles().getChildFile ("a.json").replaceWithText ("{}");
    // After this line a.json holds {} and b.json holds [], and these are the contents that the
    // hash below covers. Both exist in the other arrangement before, so it matters which content
    // belongs to which name.
    folder.profiles().getChildFile ("b.json").replaceWithText ("[]");
    EXPECT_EQ (computeProfileContentHash(), "3d38d56dff994a92");

    // Hidden files, other extensions and links add nothing.
    folder.writeProfileFile (".tmp.json", "x");
    folder.writeProfileFile ("notes.txt", "x");
    makeSymlink (folder.profiles().getChildFile ("a.json"), folder.profiles().getChildFile ("c.json"));
    EXPECT_EQ (computeProfileContentHash(), "3d38d56dff994a92");

    // A file above 4 MiB contributes only its name.
    const KitTestFolder other;
    // One byte above the limit. The hash functions take no folder as argument, so the newer test
    // folder is the one they see from here on.
    other.writeProfileFile ("big.json", juce::String::repeatedString (" ", 4194305));
    EXPECT_EQ (computeProfileContentHash(), "3caab2245bb3a969");
}

TEST (DeviceProfileLibrary, FingerprintSeesReplacementsTheHashDoesNot)
{
    const KitTestFolder folder;
    const auto file = folder.writeProfileFile ("mine.json", kitText ("mine"));
    const auto generation = juce::String (profileStoreGeneration.load());

    const auto fingerprint = computeProfileFolderFingerprint();
    const auto hash = computeProfileContentHash();

    // An entry is the name, the size, the modification time in milliseconds, a link mark and the
    // identity, joined by colons. The 0 marks an ordinary file.
    const auto expectedStart = generation + "|mine.json:" + juce::String (file.getSize()) + ":"
                             + juce::String (file.getLastModificationTime().toMilliseconds()) + ":0:";
    EXPECT_TRUE (fingerprint.startsWith (expectedStart)) << fingerprint;
    EXPECT_TRUE (fingerprint.endsWith (":" + fileIdentityKey (file)));
    EXPECT_TRUE (fileIdentityKey (file).matchesWildcard ("*-*:*", false));
    // A file that does not exist has no identity, and the empty text says so without an error.
    EXPECT_EQ (fileIdentityKey (folder.base.getChildFile ("nothing-here")), "");

    // Same bytes, same name, written through a temporary: new file, new identity.
    const auto temp = folder.profiles().getChildFile (".replacement");
    temp.replaceWithText (kitText ("mine"));
    // The temporary was created while the old file still existed, so the two cannot share an
    // identity. Size and content are the same, which is why the hash below stays equal.
    ASSERT_TRUE (temp.moveFileTo (file));
    EXPECT_EQ (computeProfileContentHash(), hash);
    EXPECT_NE (computeProfileFolderFingerprint(), fingerprint);

    // Links are in the fingerprint, marked 1.
    makeSymlink (file, folder.profiles().getChildFile ("link.json"));
    // The hash leaves links out, so a link that appears is noticed through the fingerprint alone.
    EXPECT_TRUE (computeProfileFolderFingerprint().contains ("|link.json:"));

    // The store generation leads the fingerprint.
    ++profileStoreGeneration;
    EXPECT_TRUE (computeProfileFolderFingerprint().startsWith (juce::String (profileStoreGeneration.load()) + "|"));
}

TEST (DeviceProfileLibrary, StartupKitFileIsRead)
{
    // An empty expected id stands for no favourite, whether the file is unusable or names an
    // unknown kit.
    struct Case { const char* name; juce::String content; bool asLink; const char* expected; };
    // The limit is 1024 bytes and inclusive: 4 letters and 1020 blanks are read, and one more
    // blank makes the file count as unusable although the trimmed id would be the same.
    const Case cases[] = {
        { "blanks and a line break around the id", "   tr8s\n",                              false, "tr8s" },
        { "a user kit",                            "mine",                                   false, "mine" },
        { "an id no kit has",                      "no_such_kit",                            false, "" },
        { "case matters",                          "TR8S",                                   false, "" },
        { "empty file",                            "",                                       false, "" },
        { "1,024 bytes",                           "tr8s" + juce::String::repeatedString (" ", 1020), false, "tr8s" },
        { "1,025 bytes",                           "tr8s" + juce::String::repeatedString (" ", 1021), false, "" },
        { "a symbolic link",                       "tr8s",                                   true,  "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const KitTestFolder folder;
        // Written in each case so that "mine" is a known id. It also puts the profiles folder in
        // place for the link made below.
        folder.writeProfileFile ("mine.json", kitText ("mine"));

        if (c.asLink)
        {
            const auto real = folder.base.getChildFile ("real.txt");
            real.replaceWithText (c.content);
            makeSymlink (real, folder.profiles().getChildFile ("startup-kit.txt"));
        }
        else
        {
            folder.writeProfileFile ("startup-kit.txt", c.content);
        }

        // The library is constructed here, after the file is in place, and asked at once.
        EXPECT_EQ (DeviceProfileLibrary().getStartupProfileId(), juce::String (c.expected));
    }

    const KitTestFolder noFile;
    EXPECT_EQ (DeviceProfileLibrary().getStartupProfileId(), "");
}

TEST (DeviceProfileLibrary, SaveStartupKit)
{
    const KitTestFolder folder;
    // Keeps the list beyond the life of the temporary library. Saving checks the id against this
    // list and not against the folder, so it also serves for the other test folders below.
    const auto kits = DeviceProfileLibrary().profiles;

    EXPECT_EQ (saveStartupKit ("no_such_kit", kits).getErrorMessage(), "This kit is no longer available.");
    // The id is checked before the disk is touched, so a refused save leaves no empty folder
    // behind.
    EXPECT_FALSE (folder.profiles().exists());

    // Creates the folder, writes the id as the whole text, reads back.
    ASSERT_TRUE (saveStartupKit ("tr8s", kits).wasOk());
    const auto file = folder.profiles().getChildFile ("startup-kit.txt");
    EXPECT_EQ (file.loadFileAsString(), "tr8s");
    EXPECT_EQ (DeviceProfileLibrary().getStartupProfileId(), "tr8s");

    // The empty id clears the favourite.
    ASSERT_TRUE (saveStartupKit ("", kits).wasOk());
    // Clearing empties the file and does not delete it, and an empty file reads as no favourite.
    EXPECT_EQ (file.getSize(), 0);
    EXPECT_EQ (DeviceProfileLibrary().getStartupProfileId(), "");

    // Nothing but the target is ever left in the folder.
    EXPECT_EQ (folder.profiles().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    const auto couldNotSave = "Could not save the startup favorite.";

    // The target is a link: refused, the link's target untouched.
    const auto real = folder.base.getChildFile ("real.txt");
    real.replaceWithText ("keep");
    // The name has to be free, as symlink() does not replace an existing file.
    file.deleteFile();
    makeSymlink (real, file);
    EXPECT_EQ (saveStartupKit ("tr8s", kits).getErrorMessage(), couldNotSave);
    // Writing through the link would have changed this file.
    EXPECT_EQ (real.loadFileAsString(), "keep");

    // The folder is a link, or a file is in its place.
    const KitTestFolder linked;
    const auto elsewhere = linked.base.getChildFile ("elsewhere");
    elsewhere.createDirectory();
    // The parent must exist for the link, but the profiles folder itself must not.
    linked.profiles().getParentDirectory().createDirectory();
    makeSymlink (elsewhere, linked.profiles());
    EXPECT_EQ (saveStartupKit ("tr8s", kits).getErrorMessage(), couldNotSave);
    // The error alone would not show whether something was written first, so the linked folder is
    // checked too.
    EXPECT_FALSE (elsewhere.getChildFile ("startup-kit.txt").exists());

    const KitTestFolder occupied;
    occupied.profiles().getParentDirectory().createDirectory();
    // Puts a plain file under the folder's name, so the folder can be neither used nor created.
    occupied.profiles().replaceWithText ("a file");
    EXPECT_EQ (saveStartupKit ("tr8s", kits).getErrorMessage(), couldNotSave);
}
