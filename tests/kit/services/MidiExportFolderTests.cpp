/*
 * Exercises the creation and clean-up of export folders on a real POSIX file system, judging the
 * outcome by modes, owners, links and ages. The fixture points the export code at a random cache
 * root, below which a folder is expected at root, product name, then a random name. Creation
 * answers a refusal with an empty juce::File, and clean-up returns how many folders it removed.
 * The clean-up test makes its folders through the creation function and back-dates them, so it
 * relies on both.
 */
#include <gtest/gtest.h>

#include "kit/services/MidiExportFolder.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct ExportFolderTest : public ::testing::Test
{
    // Not created here, so the first test also covers making the missing parent levels.
    juce::File cache = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("kadro-cache-" + juce::Uuid().toString());
    juce::File products = cache.getChildFile ("Ostrel MIDI Exports");

    void SetUp() override      { ostrel::setMidiExportCacheForTesting (cache); }
    void TearDown() override
    {
        // The override is set through a free function and would outlive the fixture, so the path
        // of the deleted cache is taken back out.
        ostrel::setMidiExportCacheForTesting ({});
        // false keeps the deletion from following the links that the tests leave behind.
        cache.deleteRecursively (false);
    }
};

mode_t modeOf (const juce::File& file)
{
    // lstat reports on a link itself, not its target. The zeroed struct makes a failed call yield
    // mode 0, which cannot match 0700.
    struct stat info {};
    ::lstat (file.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 07777;
}

void age (const juce::File& folder, int days)
{
    // Call this after the last change inside the folder, because adding an entry renews the
    // folder's modification time.
    ASSERT_TRUE (folder.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (days)));
}
} // namespace

TEST_F (ExportFolderTest, EachExportGetsANewPrivateFolderOfThisUser)
{
    const auto first = ostrel::createMidiExportFolder ("Kadro");
    const auto second = ostrel::createMidiExportFolder ("Kadro");

    ASSERT_TRUE (first.isDirectory());
    ASSERT_TRUE (second.isDirectory());
    EXPECT_NE (first, second);
    EXPECT_EQ (first.getParentDirectory(), products.getChildFile ("Kadro"));
    // 32 lower-case hex digits is the form of juce::Uuid::toString, which the clean-up test uses
    // for its look-alike link.
    EXPECT_EQ (first.getFileName().length(), 32);
    EXPECT_TRUE (first.getFileName().containsOnly ("0123456789abcdef"));

    // The parents count too: whoever may write to a parent can rename or swap the folder below it.
    for (const auto& level : { products, products.getChildFile ("Kadro"), first })
        EXPECT_EQ (modeOf (level), 0700u) << level.getFullPathName();

    // Illegal characters are dropped, so "Ka/dro:" becomes "Kadro" and makes no nested folder.
    EXPECT_EQ (ostrel::createMidiExportFolder ("Ka/dro:").getParentDirectory(), products.getChildFile ("Kadro"));
}

TEST_F (ExportFolderTest, RefusesAFolderThatIsNotPrivateOrNotAFolder)
{
    EXPECT_EQ (ostrel::createMidiExportFolder (""), juce::File());
    // Nothing is left of this name once its illegal characters are dropped, so it is refused like
    // the empty one.
    EXPECT_EQ (ostrel::createMidiExportFolder ("/:"), juce::File());

    ASSERT_TRUE (products.createDirectory());
    const auto outside = cache.getChildFile ("elsewhere");
    ASSERT_TRUE (outside.createDirectory());

    // Someone else may write here: not ours to trust.
    ::chmod (products.getFullPathName().toRawUTF8(), 0777);
    EXPECT_EQ (ostrel::createMidiExportFolder ("Kadro"), juce::File());
    ::chmod (products.getFullPathName().toRawUTF8(), 0700);

    // A link put where the product folder goes is not followed.
    ASSERT_TRUE (outside.createSymbolicLink (products.getChildFile ("Kadro"), true));
    // The parent is back at 0700, so the link is the one reason left to refuse.
    EXPECT_EQ (ostrel::createMidiExportFolder ("Kadro"), juce::File());
    // Nothing may have been created behind the link before the refusal.
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    if (::geteuid() == 0)   // only root can hand a folder to another user
    {
        const auto foreign = products.getChildFile ("Other");
        ASSERT_TRUE (foreign.createDirectory());
        ASSERT_EQ (::chown (foreign.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        ::chmod (foreign.getFullPathName().toRawUTF8(), 0700);
        // The mode is right here, so the foreign owner alone has to cause the refusal.
        EXPECT_EQ (ostrel::createMidiExportFolder ("Other"), juce::File());
    }
}

TEST_F (ExportFolderTest, RemovesOnlyOldExportFoldersHoldingPlainFiles)
{
    const auto product = products.getChildFile ("Kadro");

    const auto old = ostrel::createMidiExportFolder ("Kadro");
    ASSERT_TRUE (old.getChildFile ("Verse.mid").replaceWithText ("MThd"));
    age (old, 8);

    const auto recent = ostrel::createMidiExportFolder ("Kadro");
    ASSERT_TRUE (recent.getChildFile ("Verse.mid").replaceWithText ("MThd"));
    // 8 and 6 days lie on either side of the default age limit.
    age (recent, 6);

    // Old, but holding a link: the link's target must survive, so the folder stays.
    const auto outside = cache.getChildFile ("keep.mid");
    ASSERT_TRUE (outside.replaceWithText ("keep"));
    const auto withLink = ostrel::createMidiExportFolder ("Kadro");
    ASSERT_TRUE (outside.createSymbolicLink (withLink.getChildFile ("link.mid"), true));
    age (withLink, 8);

    // A link named like an export folder, pointing at an old folder elsewhere: not followed.
    const auto elsewhere = cache.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.getChildFile ("a.mid").create());
    age (elsewhere, 30);
    // The name has the form of a real export folder, so the link check has to protect it, not the
    // name check.
    const auto linkedName = product.getChildFile (juce::Uuid().toString());
    ASSERT_TRUE (elsewhere.createSymbolicLink (linkedName, true));

    // Not one of ours by name.
    const auto foreignName = product.getChildFile ("Keep Me");
    ASSERT_TRUE (foreignName.createDirectory());
    age (foreignName, 30);

    // Another product's old folder.
    const auto otherProduct = ostrel::createMidiExportFolder ("Other");
    age (otherProduct, 30);

    // Of the five entries under "Kadro", just the first qualifies.
    EXPECT_EQ (ostrel::removeStaleMidiExportFolders ("Kadro"), 1);

    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (recent.getChildFile ("Verse.mid").existsAsFile());
    EXPECT_TRUE (withLink.isDirectory());
    EXPECT_EQ (outside.loadFileAsString(), "keep");
    EXPECT_TRUE (elsewhere.getChildFile ("a.mid").existsAsFile());
    EXPECT_TRUE (linkedName.isSymbolicLink());
    EXPECT_TRUE (foreignName.isDirectory());
    EXPECT_TRUE (otherProduct.isDirectory());

    // The age is the caller's: a day's limit takes the six-day-old folder too.
    EXPECT_EQ (ostrel::removeStaleMidiExportFolders ("Kadro", juce::Time::getCurrentTime(), juce::RelativeTime::days (1)), 1);
    // withLink is older than a day as well, yet the count above is 1 because its link still
    // protects it.
    EXPECT_FALSE (recent.exists());

    EXPECT_EQ (ostrel::removeStaleMidiExportFolders ("Nothing Here"), 0);
}
