#include <gtest/gtest.h>

#include "kit/platform/AtomicFile.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
struct AtomicFileTest : public ::testing::Test
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kadro-atomic-file-" + juce::Uuid().toString());

    void SetUp() override      { ASSERT_TRUE (folder.createDirectory().wasOk()); }
    void TearDown() override   { folder.deleteRecursively(); }

    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }
};

mode_t currentUmask()
{
    const auto mask = ::umask (0);
    ::umask (mask);
    return mask;
}

} // namespace

TEST_F (AtomicFileTest, WritesAndReplacesWholeFiles)
{
    const auto target = folder.getChildFile ("Pattern.json");

    ASSERT_TRUE (SafeFile::replaceFileContent (target, juce::String ("{\"v\": 1}")).wasOk());
    EXPECT_EQ (target.loadFileAsString(), "{\"v\": 1}");

    ASSERT_TRUE (SafeFile::replaceFileContent (target, juce::String (juce::CharPointer_UTF8 ("{\"name\": \"Gr\xc3\xbc\xc3\x9f""e\"}"))).wasOk());
    juce::MemoryBlock bytes;
    target.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), juce::String (juce::CharPointer_UTF8 ("{\"name\": \"Gr\xc3\xbc\xc3\x9f""e\"}")));
    EXPECT_NE ((unsigned char) bytes[0], 0xef);   // no byte-order mark

    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0644 & ~currentUmask());

    ASSERT_TRUE (SafeFile::replaceFileContent (target, "", 0, 0600).wasOk());
    EXPECT_EQ (target.getSize(), 0);
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600 & ~currentUmask());

    EXPECT_EQ (namesInFolder(), juce::StringArray ("Pattern.json"));
}

TEST_F (AtomicFileTest, ListingsNeverSeeATemporaryAsJson)
{
    const auto target = folder.getChildFile ("Library.json");
    const juce::String bigText = juce::String::repeatedString ("x", 200000);
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        for (int i = 0; i < 60; ++i)
            EXPECT_TRUE (SafeFile::replaceFileContent (target, bigText + juce::String (i)).wasOk());
        done = true;
    });

    int listings = 0;

    while (! done)
    {
        for (const auto& name : namesInFolder())
        {
            if (name == "Library.json")
                continue;

            EXPECT_TRUE (SafeFile::isHiddenName (name)) << name;
            EXPECT_FALSE (name.endsWithIgnoreCase (".json")) << name;
        }

        ++listings;
    }

    writer.join();
    EXPECT_GT (listings, 0);
    EXPECT_EQ (namesInFolder(), juce::StringArray ("Library.json"));
    EXPECT_EQ (target.loadFileAsString(), bigText + "59");
}

TEST_F (AtomicFileTest, AFailedWriteLeavesTheOldFile)
{
    const auto target = folder.getChildFile ("Kit.json");
    ASSERT_TRUE (SafeFile::replaceFileContent (target, juce::String ("old")).wasOk());

    // A file size limit makes the write itself fail half-way, even for root.
    struct rlimit oldLimit {};
    ::getrlimit (RLIMIT_FSIZE, &oldLimit);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    struct rlimit smallLimit = oldLimit;
    smallLimit.rlim_cur = 4096;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &smallLimit), 0);

    const auto result = SafeFile::replaceFileContent (target, juce::String::repeatedString ("new ", 10000));

    ::setrlimit (RLIMIT_FSIZE, &oldLimit);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (target.getFullPathName())) << result.getErrorMessage();
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (namesInFolder(), juce::StringArray ("Kit.json"));
}

TEST_F (AtomicFileTest, RefusesTargetsItCannotReplace)
{
    const auto aFolder = folder.getChildFile ("Taken.json");
    ASSERT_TRUE (aFolder.getChildFile ("inside").create().wasOk());

    const auto intoFolder = SafeFile::replaceFileContent (aFolder, juce::String ("x"));
    EXPECT_TRUE (intoFolder.failed());
    EXPECT_TRUE (intoFolder.getErrorMessage().contains (aFolder.getFullPathName()));
    EXPECT_TRUE (aFolder.getChildFile ("inside").existsAsFile());

    const auto missingParent = folder.getChildFile ("no such folder").getChildFile ("a.json");
    const auto noParent = SafeFile::replaceFileContent (missingParent, juce::String ("x"));
    EXPECT_TRUE (noParent.failed());
    EXPECT_TRUE (noParent.getErrorMessage().contains (missingParent.getFullPathName()));

    EXPECT_EQ (namesInFolder(), juce::StringArray ("Taken.json"));
}

TEST_F (AtomicFileTest, ReplacesALinkNotWhatItPointsTo)
{
    const auto pointee = folder.getChildFile ("elsewhere.txt");
    const auto link = folder.getChildFile ("Settings.json");
    ASSERT_TRUE (pointee.replaceWithText ("keep me"));
    ASSERT_EQ (::symlink (pointee.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (SafeFile::replaceFileContent (link, juce::String ("new")).wasOk());
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_EQ (link.loadFileAsString(), "new");
    EXPECT_EQ (pointee.loadFileAsString(), "keep me");
}

TEST_F (AtomicFileTest, ReadsOnlyBoundedRegularFiles)
{
    const auto exact = folder.getChildFile ("exact.json");
    const auto longer = folder.getChildFile ("longer.json");
    const auto empty = folder.getChildFile ("empty.json");
    const auto link = folder.getChildFile ("link.json");
    const auto pipe = folder.getChildFile ("pipe.json");
    const auto subfolder = folder.getChildFile ("folder.json");

    ASSERT_TRUE (exact.replaceWithText ("0123456789"));
    ASSERT_TRUE (longer.replaceWithText ("0123456789A"));
    ASSERT_TRUE (empty.create().wasOk());
    ASSERT_EQ (::symlink (exact.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);   // a reader that blocked here would hang the test
    ASSERT_TRUE (subfolder.createDirectory().wasOk());

    struct Case { const char* label; juce::File file; bool ok, tooLarge, missing; juce::String text; };
    const Case cases[] = {
        { "exactly the limit",  exact,                            true,  false, false, "0123456789" },
        { "one byte more",      longer,                           false, true,  false, "" },
        { "empty",              empty,                            true,  false, false, "" },
        { "a link",             link,                             false, false, false, "" },
        { "a pipe",             pipe,                             false, false, false, "" },
        { "a folder",           subfolder,                        false, false, false, "" },
        { "nothing there",      folder.getChildFile ("none.json"), false, false, true,  "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto read = SafeFile::readFileBounded (c.file, 10);
        EXPECT_EQ (read.result.wasOk(), c.ok) << read.result.getErrorMessage();
        EXPECT_EQ (read.tooLarge, c.tooLarge);
        EXPECT_EQ (read.missing, c.missing);
        EXPECT_EQ (read.asText(), c.text);

        if (! c.ok)
        {
            EXPECT_TRUE (read.result.getErrorMessage().contains (c.file.getFullPathName())) << read.result.getErrorMessage();
        }
    }

    // a gigabyte (sparse) is refused by its size, not read through
    const auto huge = folder.getChildFile ("huge.json");
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), 0), -1);
    ASSERT_TRUE (huge.create().wasOk());
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) 1 << 30), 0);
    const auto hugeRead = SafeFile::readFileBounded (huge, 16 << 20);
    EXPECT_TRUE (hugeRead.tooLarge);
    EXPECT_EQ (hugeRead.data.getSize(), 0u);

    // only the plain file counts as regular: not the link to it, the pipe or the folder
    EXPECT_TRUE (SafeFile::isRegularFile (exact));
    for (const auto& other : { link, pipe, subfolder, folder.getChildFile ("none.json"), juce::File() })
        EXPECT_FALSE (SafeFile::isRegularFile (other)) << other.getFullPathName();

    const auto withMark = folder.getChildFile ("bom.json");
    ASSERT_TRUE (withMark.replaceWithText ("[1]", false, true));
    EXPECT_EQ (SafeFile::readFileBounded (withMark, 100).asText(), "[1]");
}

TEST_F (AtomicFileTest, Utf8TextOnlyForWellFormedBytes)
{
    struct Case { std::string bytes; bool taken; };
    const Case cases[] = {
        { "", true },
        { "\xef\xbb\xbf[\"caf\xc3\xa9\"]", true },   // mark dropped
        { "[\"\xf0\x9f\xa5\x81\"]", true },
        { "[\"\xff\"]", false },
        { "[\"\xc1\xad\"]", false },                    // overlong "m"
        { "[\"\xed\xa0\x80\"]", false },                // a surrogate half
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("text.json");
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        EXPECT_EQ (SafeFile::readFileBounded (file, 100).asUtf8Text().has_value(), c.taken) << c.bytes;
    }
}

TEST (SafeFile, HidesDotNames)
{
    EXPECT_TRUE (SafeFile::isHiddenName (".Kit.json.1a2b.tmp"));
    EXPECT_TRUE (SafeFile::isHiddenName (".DS_Store"));
    EXPECT_FALSE (SafeFile::isHiddenName ("Kit.json"));
    EXPECT_FALSE (SafeFile::isHiddenName (""));
}

// The temporary's name is longer than the target's: for a target name near the file
// system's 255 bytes, its hidden part is cut, and the write succeeds as for any name.
TEST_F (AtomicFileTest, WritesTargetsWithNamesUpToTheFileSystemLimit)
{
    const auto repeated = [] (const char* utf8, int times) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); };

    struct Case { const char* what; juce::String name; };
    const Case cases[] = {
        { "233 bytes",          juce::String::repeatedString ("a", 229) + ".mid" },
        { "234 bytes",          juce::String::repeatedString ("b", 230) + ".mid" },
        { "255 ASCII",          juce::String::repeatedString ("c", 250) + ".json" },
        { "62 notes and .mid",  repeated ("\xf0\x9f\x8e\xb5", 62) + ".mid" },
        { "83 kana and .json",  repeated ("\xe3\x82\xb8", 83) + ".json" },
        { "mixed scripts",      repeated ("\xd0\x96\xe3\x81\x82\xf0\x9f\xa5\x81 x", 22) + ".json" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_LE (c.name.getNumBytesAsUTF8(), 255u);
        const auto target = folder.getChildFile (c.name);

        for (const auto* text : { "first", "second" })
        {
            const auto written = SafeFile::replaceFileContent (target, juce::String (text));
            EXPECT_TRUE (written.wasOk()) << written.getErrorMessage();
            EXPECT_EQ (target.loadFileAsString(), text);
        }

        EXPECT_EQ (namesInFolder(), juce::StringArray (c.name)) << "no temporary left";
        ASSERT_TRUE (target.deleteFile());
    }

    // a name the file system cannot hold fails at once, saying why, and leaves nothing
    const auto tooLong = folder.getChildFile (juce::String::repeatedString ("d", 252) + ".mid");
    const auto refused = SafeFile::replaceFileContent (tooLong, juce::String ("x"));
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().endsWith (": File name too long")) << refused.getErrorMessage();
    EXPECT_TRUE (namesInFolder().isEmpty());
}

// What a killed save leaves is removed once it is old; a younger one may be another
// window's save in flight, and anything merely named alike is someone else's.
TEST_F (AtomicFileTest, RemovesOnlyItsOwnStaleTemporaries)
{
    const auto now = juce::Time::getCurrentTime();
    const auto twoHoursAgo = now - juce::RelativeTime::hours (2);

    struct Case { const char* name; bool old; bool removed; };
    const Case cases[] = {
        { ".Kit.json.0123456789abcdef.tmp",         true,  true },
        { "..hidden.json.fedcba9876543210.tmp",     true,  true },
        { ".Song.json.0123456789abcdef.tmp",        false, false },   // in flight
        { "Kit.json.0123456789abcdef.tmp",          true,  false },   // not hidden
        { ".Kit.json.0123456789ABCDEF.tmp",         true,  false },   // not as we write the digits
        { ".Kit.json.0123456789abcde.tmp",          true,  false },   // 15 digits
        { ".Kit.json.0123456789abcdeff.tmp",        true,  false },   // 17 digits
        { ".0123456789abcdef.tmp",                  true,  false },   // no name
        { ".Kit.json.0123456789abcdef.tmp.bak",     true,  false },
        { ".Kit.json-0123456789abcdef.tmp",         true,  false },
        { ".Kit.json.tmp",                          true,  false },
        { "Kit.json",                               true,  false },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("x"));
        ASSERT_TRUE (file.setLastModificationTime (c.old ? twoHoursAgo : now));
    }

    // a folder and a link named as ours stay, however old: only regular files are ours
    const auto aFolder = folder.getChildFile (".Folder.0123456789abcdef.tmp");
    ASSERT_TRUE (aFolder.createDirectory().wasOk());
    ASSERT_TRUE (aFolder.setLastModificationTime (twoHoursAgo));
    const auto aLink = folder.getChildFile (".Link.0123456789abcdef.tmp");
    ASSERT_EQ (::symlink ("Kit.json", aLink.getFullPathName().toRawUTF8()), 0);
    const struct timespec linkTimes[2] = { { (time_t) (twoHoursAgo.toMilliseconds() / 1000), 0 },
                                           { (time_t) (twoHoursAgo.toMilliseconds() / 1000), 0 } };
    ASSERT_EQ (::utimensat (AT_FDCWD, aLink.getFullPathName().toRawUTF8(), linkTimes, AT_SYMLINK_NOFOLLOW), 0);

    EXPECT_EQ (SafeFile::removeStaleTemporaries (folder, now - juce::RelativeTime::hours (1)), 2);

    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).existsAsFile(), ! c.removed) << c.name;

    EXPECT_TRUE (aFolder.isDirectory());
    EXPECT_TRUE (aLink.isSymbolicLink());
    EXPECT_EQ (SafeFile::removeStaleTemporaries (folder.getChildFile ("missing"), now), 0);
    EXPECT_EQ (SafeFile::removeStaleTemporaries (juce::File(), now), 0);
}
