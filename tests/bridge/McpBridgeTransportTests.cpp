/*
 * Drives the file-based MCP bridge through the file system: a test drops JSON requests into an
 * instance's requests folder, runs a tick, then checks the response files, presence file, folder
 * modes and last error. Time comes from the harness's nowMs, so tests move the clock by hand
 * instead of sleeping. Tests that build the harness with false either adjust the fake product
 * before h.start() or construct McpPluginBridge themselves and call timerCallback() directly.
 * Failures are staged with real obstacles such as a folder, link or plain file where the bridge
 * wants to write, and these must be in place before the tick that meets them.
 */
#include "bridge/BridgeHarness.h"
#include "bridge/McpBridgeFiles.h"
#include "bridge/McpIds.h"

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ostrel::testing
{

namespace
{
    // Uses lstat, so a symbolic link reports its own mode and not that of its target. The mask
    // keeps the nine permission bits and drops the file type and sticky bit. A missing path gives
    // -1, which matches no expected mode, so the comparison fails.
    int modeOf (const juce::File& file)
    {
        struct stat status {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &status) == 0 ? (int) (status.st_mode & 0777) : -1;
    }

    // Counts plain files directly in the responses folder. A folder named like an answer, as some
    // tests use to block a write, is left out.
    juce::Array<juce::File> responseFiles (const BridgeHarness& h)
    {
        return h.responses().findChildFiles (juce::File::findFiles, false, "*.json");
    }
}

TEST (McpBridgeTransport, StartupCreatesPrivateFoldersAndPresence)
{
    BridgeHarness h;
    const auto& folders = h.get().getFolders();
    const auto id = h.get().getInstanceId();

    EXPECT_EQ (id.length(), 36);
    EXPECT_EQ (id, id.toLowerCase());
    // In the 8-4-4-4-12 layout of a UUID, index 14 is the first character of the third group (8 +
    // 1 + 4 + 1), which holds the version digit; 4 marks a random UUID.
    EXPECT_EQ (id[14], '4');
    EXPECT_EQ (folders.getInstanceFolder(), h.root.getChildFile (id));

    // No group or other bits may be set, so other local accounts can neither list these folders
    // nor read the presence file.
    EXPECT_EQ (modeOf (folders.getInstanceFolder()), 0700);
    EXPECT_EQ (modeOf (folders.getRequestsFolder()), 0700);
    EXPECT_EQ (modeOf (folders.getResponsesFolder()), 0700);
    EXPECT_EQ (modeOf (folders.getPresenceFile()), 0600);

    const auto presence = juce::JSON::parse (folders.getPresenceFile());
    EXPECT_EQ (presence["format"].toString(), "ostrel-mcp-instance");
    EXPECT_EQ ((int) presence["version"], 1);
    EXPECT_EQ (presence["instanceId"].toString(), id);
    EXPECT_EQ (presence["product"].toString(), "Fake");
    // The name joins product, active section and the first eight characters of the id, so two
    // instances of the same product on the same section can still be told apart.
    EXPECT_EQ (presence["displayName"].toString(), "Fake - Intro - " + id.substring (0, 8));
    EXPECT_EQ (presence["activeSectionName"].toString(), "Intro");
    EXPECT_EQ ((int) presence["sectionCount"], 2);
    EXPECT_TRUE ((bool) presence["writable"]);
    EXPECT_EQ (presence["readOnlyReason"].toString(), "");
    EXPECT_EQ ((juce::int64) presence["revision"], 1);
    EXPECT_EQ (presence["contentRevision"].toString(), h.contentRevision());
    // The clock has not moved since start-up, so exact equality holds. The 15000 ms lease spans
    // three of the 5000 ms refresh periods, which leaves room for a late refresh before it runs
    // out.
    EXPECT_EQ ((juce::int64) presence["updatedAtMs"], h.nowMs);
    EXPECT_EQ ((juce::int64) presence["leaseUntilMs"], h.nowMs + 15000);

    // The file is written with CR LF line ends.
    EXPECT_TRUE (folders.getPresenceFile().loadFileAsString().contains ("\r\n"));
}

TEST (McpBridgeTransport, DefaultRootIsUnderThePerUserFolder)
{
    BridgeHarness h (false);
    // Without a root argument the bridge has to choose its own default. The expected path lies
    // under the test's base folder, in "home".
    auto config = h.product.makeConfig();
    McpPluginBridge bridge (config);
    ASSERT_TRUE (bridge.isInitialised()) << bridge.getLastError();
    EXPECT_EQ (bridge.getFolders().getRoot(), h.base.getChildFile ("home/OSTREL/MCP/bridge/v1/instances"));
}

TEST (McpBridgeTransport, PresenceIsRepublishedEveryFiveSeconds)
{
    BridgeHarness h;
    const auto presenceFile = h.get().getFolders().getPresenceFile();

    // Stops 100 ms short of the refresh period, where the stamp must still be the start time. The
    // next step lands on exactly 5000 ms, so the limit itself already counts as due.
    h.advance (4900);
    EXPECT_EQ ((juce::int64) juce::JSON::parse (presenceFile)["updatedAtMs"], BridgeHarness::startMs);

    h.advance (100);
    EXPECT_EQ ((juce::int64) juce::JSON::parse (presenceFile)["updatedAtMs"], BridgeHarness::startMs + 5000);

    // A presence file removed by someone else comes back with the next refresh.
    presenceFile.deleteFile();
    h.advance (5000);
    EXPECT_TRUE (presenceFile.existsAsFile());
}

TEST (McpBridgeTransport, ReadOnlyPresence)
{
    BridgeHarness h (false);
    h.product.writable = false;
    h.product.productName = "";
    // The fake project has two sections, so index 7 points past the end and the section part drops
    // out of the display name. With the product name empty as well, "Plugin" stands in and the
    // result is "Plugin - " plus eight id characters. All of this is set before start(), as
    // presence is first written there.
    h.product.project.getDynamicObject()->setProperty ("activeSectionIndex", 7);
    h.start();

    const auto presence = juce::JSON::parse (h.get().getFolders().getPresenceFile());
    EXPECT_FALSE ((bool) presence["writable"]);
    EXPECT_EQ (presence["readOnlyReason"].toString(), "INSTANCE_READ_ONLY");
    EXPECT_EQ (presence["displayName"].toString(), "Plugin - " + h.get().getInstanceId().substring (0, 8));
}

TEST (McpBridgeTransport, MissingCallbackNeverStartsAndRetriesEverySecond)
{
    BridgeHarness h (false);
    auto config = h.product.makeConfig (h.root);
    config.describe = nullptr;

    McpPluginBridge bridge (config);
    EXPECT_FALSE (bridge.isInitialised());
    EXPECT_EQ (bridge.getLastError(), "Missing MCP describe callback");
    // The callback check comes before any disk work, so a bridge that cannot run leaves no root
    // folder behind.
    EXPECT_FALSE (h.root.exists());

    // Taken after construction, so the later comparison covers the two ticks alone. They fall at
    // 999 ms and 1000 ms, on either side of the retry interval, and neither may get as far as
    // exporting the project.
    const auto exportsBefore = h.product.exportCount;
    h.nowMs += 999;
    bridge.timerCallback();
    h.nowMs += 1;
    bridge.timerCallback();
    EXPECT_FALSE (bridge.isInitialised());
    EXPECT_EQ (bridge.getLastError(), "Missing MCP describe callback");
    EXPECT_EQ (h.product.exportCount, exportsBefore);
}

TEST (McpBridgeTransport, StartupRefusesUnusableRoots)
{
    BridgeHarness h (false);
    const auto file = h.base.getChildFile ("plain-file");
    file.replaceWithText ("x");
    const auto realFolder = h.base.getChildFile ("real");
    realFolder.createDirectory();
    const auto link = h.base.getChildFile ("link");
    // The link points to a real, usable folder, so being a link is the only reason left to refuse
    // it.
    ASSERT_EQ (::symlink (realFolder.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    struct Case { juce::File root; juce::String error; };
    // The cases are a plain file as root, a link as root, and a root whose parent is a plain file.
    // The last passes the "not a real directory" check because nothing exists there yet, and fails
    // only on creation, hence the system's own text for the error in brackets.
    const Case cases[] = {
        { file, "MCP bridge path is not a real directory: " + file.getFullPathName() },
        { link, "MCP bridge path is not a real directory: " + link.getFullPathName() },
        { file.getChildFile ("below"), "Could not create MCP bridge folder: " + file.getChildFile ("below").getFullPathName() + " (Not a directory)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.root.getFullPathName());
        McpPluginBridge bridge (h.product.makeConfig (c.root));
        EXPECT_FALSE (bridge.isInitialised());
        EXPECT_EQ (bridge.getLastError(), c.error);
    }

    // Shows that the refused link was not followed: nothing was created in the folder behind it.
    EXPECT_EQ (realFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (McpBridgeTransport, StartupWaitsForAWorkingExportAndRetries)
{
    BridgeHarness h (false);
    h.product.exportNonObject = true;

    McpPluginBridge bridge (h.product.makeConfig (h.root));
    EXPECT_FALSE (bridge.isInitialised());
    EXPECT_EQ (bridge.getLastError(), "exportJson must return a JSON object");

    h.product.exportNonObject = false;
    // The product works again by now, but only half of the one-second retry interval has passed,
    // so this tick must not start the bridge. The second 500 ms completes the interval.
    h.nowMs += 500;
    bridge.timerCallback();
    EXPECT_FALSE (bridge.isInitialised());

    h.nowMs += 500;
    bridge.timerCallback();
    EXPECT_TRUE (bridge.isInitialised());
    // A successful retry also clears the error left by the failed attempt.
    EXPECT_EQ (bridge.getLastError(), "");
    EXPECT_TRUE (bridge.getFolders().getPresenceFile().existsAsFile());
}

TEST (McpBridgeTransport, DestructionRemovesOnlyItsOwnFolder)
{
    // Both bridges live under one root, so removing the root, or everything in it, when the first
    // goes away would take the second one's presence file too.
    BridgeHarness h (false);
    FakeBridgeProduct otherProduct;
    auto first = std::make_unique<McpPluginBridge> (h.product.makeConfig (h.root));
    auto second = std::make_unique<McpPluginBridge> (otherProduct.makeConfig (h.root));

    ASSERT_NE (first->getInstanceId(), second->getInstanceId());
    const auto firstFolder = first->getFolders().getInstanceFolder();
    const auto secondFolder = second->getFolders().getInstanceFolder();

    // A link inside the folder is removed, never followed.
    const auto outside = h.base.getChildFile ("outside");
    outside.createDirectory();
    outside.getChildFile ("keep.txt").replaceWithText ("keep");
    // The link sits one level down, in the responses folder, so the recursive removal has to check
    // entries at depth and not just the top folder.
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(),
                          firstFolder.getChildFile ("responses/link").getFullPathName().toRawUTF8()), 0);

    first.reset();
    EXPECT_FALSE (firstFolder.exists());
    EXPECT_TRUE (secondFolder.getChildFile ("presence.json").existsAsFile());
    EXPECT_TRUE (outside.getChildFile ("keep.txt").existsAsFile());
}

TEST (McpBridgeTransport, BuiltOffTheMessageThreadStartsOnTheFirstTick)
{
    BridgeHarness h (false);
    std::unique_ptr<McpPluginBridge> bridge;
    // The constructor runs wholly on the other thread, and join() comes before the pointer is
    // read, so the test has no data race. Off the message thread the constructor only picks an id
    // and leaves start-up, disk work included, to the first tick.
    std::thread other ([&] { bridge = std::make_unique<McpPluginBridge> (h.product.makeConfig (h.root)); });
    other.join();

    ASSERT_NE (bridge, nullptr);
    EXPECT_FALSE (bridge->isInitialised());
    EXPECT_FALSE (h.root.exists());

    // Runs on the test's own thread, the one on which other tests see the constructor start the
    // bridge at once. No time has to pass first: the retry interval does not apply to a start that
    // was merely put off.
    bridge->timerCallback();
    EXPECT_TRUE (bridge->isInitialised());
    EXPECT_TRUE (bridge->getFolders().getPresenceFile().existsAsFile());
}

TEST (McpBridgeTransport, AFolderThatAlreadyExistsIsNeverAdopted)
{
    BridgeHarness h (false);
    std::unique_ptr<McpPluginBridge> bridge;
    // Building on another thread opens a gap between choosing the id and creating the folder. The
    // test needs that gap to take the folder name first.
    std::thread other ([&] { bridge = std::make_unique<McpPluginBridge> (h.product.makeConfig (h.root)); });
    other.join();

    // Someone makes a folder under the id before start-up runs.
    const auto firstId = bridge->getInstanceId();
    const auto taken = h.root.getChildFile (firstId);
    ASSERT_TRUE (taken.createDirectory());
    taken.getChildFile ("marker").replaceWithText ("someone else's");

    bridge->timerCallback();
    ASSERT_TRUE (bridge->isInitialised());
    // Start-up answers the clash by picking a new id within the same tick. The folder and the
    // presence file must then carry the new id, or clients would address an instance that does not
    // exist.
    EXPECT_NE (bridge->getInstanceId(), firstId);
    EXPECT_EQ (bridge->getFolders().getInstanceFolder(), h.root.getChildFile (bridge->getInstanceId()));
    EXPECT_EQ (juce::JSON::parse (bridge->getFolders().getPresenceFile())["instanceId"].toString(), bridge->getInstanceId());

    // Clean-up goes by the folder the bridge created, so the one found under its first id keeps
    // its content.
    bridge.reset();
    EXPECT_TRUE (taken.getChildFile ("marker").existsAsFile());
}

TEST (McpBridgeTransport, RequestsAreTakenInByteOrderAtMost32PerTick)
{
    BridgeHarness h;

    for (int i = 0; i < 40; ++i)
    {
        // Padding to two digits makes byte order equal number order. Without it "r10" would sort
        // before "r2" and the checks on r31 and r32 would not mark the cut.
        const auto id = "r" + juce::String (i).paddedLeft ('0', 2);
        h.writeRequestText (id + ".json", mcpJsonText (h.makeRequest ("get_json", id)));
    }

    h.tick();
    EXPECT_EQ (responseFiles (h).size(), 32);
    // The first tick takes r00 to r31; r32 to r39 wait for the second, which brings the total to
    // 40.
    EXPECT_TRUE (h.responses().getChildFile ("r31.json").existsAsFile());
    EXPECT_FALSE (h.responses().getChildFile ("r32.json").existsAsFile());

    h.tick();
    EXPECT_EQ (responseFiles (h).size(), 40);
    EXPECT_EQ (h.requests().getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (McpBridgeTransport, ByteOrderPutsCapitalsFirstAndIgnoresOtherNames)
{
    BridgeHarness h;
    h.writeRequestText ("notes.txt", "not a request");
    // Has the right extension but is a folder, so the name pattern alone is not enough to pick
    // requests. Neither this nor notes.txt is answered or removed.
    h.requests().getChildFile ("folder.json").createDirectory();

    for (const auto* id : { "z", "a", "B" })
        h.writeRequestText (juce::String (id) + ".json", mcpJsonText (h.makeRequest ("get_json", id)));

    // Only two places: "B" (0x42) and "a" come before "z".
    auto order = McpBridgeFiles::smallestJsonNames (h.requests(), 2, {});
    // By bytes "B" is 0x42, "a" 0x61 and "z" 0x7A. An order that ignored case would put "a" first,
    // so this also fixes the kind of comparison used.
    ASSERT_EQ (order.size(), 2u);
    EXPECT_EQ (order[0], "B.json");
    EXPECT_EQ (order[1], "a.json");

    h.tick();
    EXPECT_TRUE (h.requests().getChildFile ("notes.txt").existsAsFile());
    EXPECT_TRUE (h.requests().getChildFile ("folder.json").isDirectory());
    EXPECT_EQ (responseFiles (h).size(), 3);
}

TEST (McpBridgeTransport, EmptyAndOversizedRequests)
{
    BridgeHarness h;
    h.writeRequestText ("empty.json", "");

    // One byte over 4 * 1024 * 1024 = 4194304. The block further down is exactly that size and
    // shows the limit is inclusive: it gets past the size check and fails only because spaces are
    // not a JSON object.
    juce::MemoryBlock big (4194305, false);
    big.fillWith ((juce::uint8) ' ');
    h.requests().getChildFile ("big.json").replaceWithData (big.getData(), big.getSize());

    juce::MemoryBlock fits (4194304, false);
    fits.fillWith ((juce::uint8) ' ');
    h.requests().getChildFile ("fits.json").replaceWithData (fits.getData(), fits.getSize());

    h.tick();
    expectError (h.readResponse ("empty"), "INVALID_REQUEST", "Request file is empty");
    expectError (h.readResponse ("big"), "MESSAGE_TOO_LARGE", "Request exceeds the 4 MB limit");
    expectError (h.readResponse ("fits"), "INVALID_REQUEST", "Request is not a JSON object");
    EXPECT_EQ (h.requests().getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (McpBridgeTransport, SymbolicLinkAndPipeRequests)
{
    BridgeHarness h;
    const auto target = h.base.getChildFile ("secret.json");
    // The target holds a well-formed request whose id matches the link's name, so nothing but the
    // link itself can cause the refusal.
    target.replaceWithText (mcpJsonText (h.makeRequest ("get_json", "link")));
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(),
                          h.requests().getChildFile ("link.json").getFullPathName().toRawUTF8()), 0);
    // Opening a pipe for a blocking read waits until a writer turns up, and none ever does here.
    // The expected answer treats it like an empty file.
    ASSERT_EQ (::mkfifo (h.requests().getChildFile ("pipe.json").getFullPathName().toRawUTF8(), 0600), 0);

    h.tick();   // would hang here if the pipe were opened for a blocking read

    expectError (h.readResponse ("link"), "INVALID_REQUEST", "Request files cannot be symbolic links");
    expectError (h.readResponse ("pipe"), "INVALID_REQUEST", "Request file is empty");
    // Both entries must leave the requests folder, or they would be picked up again on later
    // ticks. For the link that means removing the entry and leaving its target in place.
    EXPECT_FALSE (McpBridgeFiles::existsAtAll (h.requests().getChildFile ("link.json")));
    EXPECT_FALSE (McpBridgeFiles::existsAtAll (h.requests().getChildFile ("pipe.json")));
    EXPECT_TRUE (target.existsAsFile());
}

TEST (McpBridgeTransport, AlreadyAnsweredRequestIsDroppedWithoutANewAnswer)
{
    BridgeHarness h;
    // Written by the test and not by the bridge, so the response cache knows nothing of r1. The
    // file alone is enough to make the request count as answered.
    h.responses().getChildFile ("r1.json").replaceWithText ("earlier");
    h.writeRequestText ("r1.json", mcpJsonText (h.makeRequest ("get_json", "r1")));
    h.tick();

    EXPECT_FALSE (h.requests().getChildFile ("r1.json").exists());
    EXPECT_EQ (h.responses().getChildFile ("r1.json").loadFileAsString(), "earlier");
}

TEST (McpBridgeTransport, MismatchedRequestIdNeverOverwritesAnotherAnswer)
{
    BridgeHarness h;
    // A first, proper exchange puts the answer for "victim" in the cache. Its file is then
    // deleted, so a wrong write under that name would show up.
    const auto victim = h.ask (h.makeRequest ("get_json", "victim"));
    expectOk (victim);
    h.responses().getChildFile ("victim.json").deleteFile();   // the client took it

    // File name and body disagree: the file is impostor.json, the body claims "victim". The file
    // name is a usable id, so the error goes there and the body's claim is not followed.
    auto impostor = h.makeRequest ("get_json", "victim");
    h.writeRequestText ("impostor.json", mcpJsonText (impostor));
    h.tick();

    const auto answer = h.readResponse ("impostor");
    expectError (answer, "INVALID_REQUEST", "Request filename must match requestId");
    EXPECT_EQ (answer["requestId"].toString(), "impostor");   // the name it is written under
    EXPECT_FALSE (h.responses().getChildFile ("victim.json").exists());

    // The cache entry of "victim" is untouched: a retried "victim" gets its own answer.
    h.writeRequestText ("victim.json", "not even JSON");
    h.tick();
    // The file just written cannot be parsed, so a successful answer can only come from the cache,
    // looked up by file name before the body is read.
    expectOk (h.readResponse ("victim"));
}

TEST (McpBridgeTransport, UnusableFileNames)
{
    BridgeHarness h;

    // Body id valid: answered under it.
    h.writeRequestText ("with space.json", mcpJsonText (h.makeRequest ("get_json", "body-id")));
    // Body id unusable too: answered under a fresh id.
    h.writeRequestText ("~home.json", "not JSON");
    h.tick();

    expectError (h.readResponse ("body-id"), "INVALID_REQUEST", "Request filename must match requestId");
    EXPECT_EQ (h.requests().getNumberOfChildFiles (juce::File::findFiles), 0);

    const auto files = responseFiles (h);
    // One answer is body-id.json; the other has a name the test cannot predict, so the loop finds
    // it by skipping the known one.
    ASSERT_EQ (files.size(), 2);

    for (const auto& file : files)
    {
        if (file.getFileNameWithoutExtension() == "body-id")
            continue;

        EXPECT_EQ (file.getFileNameWithoutExtension().length(), 36);
        const auto response = juce::JSON::parse (file);
        expectError (response, "INVALID_REQUEST", "Request is not a JSON object");
        // The id inside the answer must equal the name it is stored under, as the sender has no
        // other way to link the two.
        EXPECT_EQ (response["requestId"].toString(), file.getFileNameWithoutExtension());
    }

    // With an answer already under the body's id, a fresh id is used instead.
    h.writeRequestText ("again with space.json", mcpJsonText (h.makeRequest ("get_json", "body-id")));
    h.tick();
    // A third file means the new error went under another fresh id. Had it replaced body-id.json,
    // the count would still be 2.
    EXPECT_EQ (responseFiles (h).size(), 3);
    EXPECT_TRUE (h.readResponse ("body-id")["ok"].isBool());
}

TEST (McpBridgeTransport, BlockedResponseIsRetriedFromTheCacheWithBackOff)
{
    BridgeHarness h;
    // A folder in place of the answer file makes the write fail, while the request itself can
    // still be read and carried out.
    h.responses().getChildFile ("blocked.json").createDirectory();

    auto blocked = h.makeRequest ("set_json", "blocked");
    blocked.getDynamicObject()->setProperty ("project", FakeBridgeProduct::makeProject (5));
    blocked.getDynamicObject()->setProperty ("expectedRevision", 1);
    blocked.getDynamicObject()->setProperty ("changeId", "c-blocked");
    h.writeRequestText ("blocked.json", mcpJsonText (blocked));
    h.tick();

    // The request file stays as the reminder that an answer is owed, although the change has
    // already been made. Running the request again would apply it twice, so the retry has to use
    // the stored answer.
    EXPECT_TRUE (h.requests().getChildFile ("blocked.json").existsAsFile());
    EXPECT_TRUE (h.get().getLastError().startsWith ("Could not publish MCP JSON file: "));
    EXPECT_EQ (h.product.applyCount, 1);
    EXPECT_EQ ((int) h.product.project["steps"], 5);

    // Others are answered meanwhile; the blocked one waits out its back-off.
    expectOk (h.ask (h.makeRequest ("get_json")));
    // The path is still blocked at 500 ms. The second step, after the folder is removed, reaches
    // the one-second retry time with the way clear.
    h.advance (500);
    EXPECT_TRUE (h.requests().getChildFile ("blocked.json").existsAsFile());

    // Unblocked: the cached answer is written, the change is not applied twice.
    h.responses().getChildFile ("blocked.json").deleteRecursively();
    h.advance (500);
    const auto response = h.readResponse ("blocked");
    expectOk (response);
    // Reports the outcome of the one real run, and the apply count of 1 confirms that the retry
    // did not go through the product again.
    EXPECT_TRUE ((bool) response["contentChanged"]);
    EXPECT_EQ (h.product.applyCount, 1);
    EXPECT_FALSE (h.requests().getChildFile ("blocked.json").exists());
    EXPECT_EQ (h.get().getLastError(), "");
}

TEST (McpBridgeTransport, BlockedRequestsDoNotStopTheQueue)
{
    BridgeHarness h;

    for (int i = 0; i < 40; ++i)
    {
        // These names sort before "z", so all 40 blocked requests stand ahead of the one that can
        // be answered.
        const auto id = "a" + juce::String (i).paddedLeft ('0', 2);
        h.responses().getChildFile (id + ".json").createDirectory();
        h.writeRequestText (id + ".json", mcpJsonText (h.makeRequest ("get_json", id)));
    }

    h.writeRequestText ("z.json", mcpJsonText (h.makeRequest ("get_json", "z")));
    // Requests waiting out their back-off must not use up the 32 places. Otherwise the second tick
    // would pick a00 to a31 again and "z" would never be reached; instead it takes a32 to a39 and
    // then "z".
    h.tick();   // 32 blocked
    h.tick();   // 8 blocked, then "z"
    expectOk (h.readResponse ("z"));
}

TEST (McpBridgeTransport, LinkedResponsePathIsRefused)
{
    BridgeHarness h;
    const auto outside = h.base.getChildFile ("outside.json");
    outside.replaceWithText ("untouched");
    // Unlike a plain file under this name, which counts as an earlier answer, a link is an error:
    // nothing is written through it, and the request stays in the folder.
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(),
                          h.responses().getChildFile ("r1.json").getFullPathName().toRawUTF8()), 0);

    h.writeRequestText ("r1.json", mcpJsonText (h.makeRequest ("get_json", "r1")));
    h.tick();

    EXPECT_EQ (outside.loadFileAsString(), "untouched");
    EXPECT_TRUE (h.requests().getChildFile ("r1.json").existsAsFile());
    EXPECT_TRUE (h.get().getLastError().startsWith ("MCP output path cannot be a symbolic link: "));
}

TEST (McpBridgeTransport, FoldersReplacedByLinksAreNotUsed)
{
    BridgeHarness h;
    const auto outside = h.base.getChildFile ("elsewhere");
    outside.createDirectory();
    // A valid request behind the link: if the bridge read through it, r1 would be answered and
    // this file removed.
    outside.getChildFile ("r1.json").replaceWithText (mcpJsonText (h.makeRequest ("get_json", "r1")));

    h.requests().deleteRecursively();
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), h.requests().getFullPathName().toRawUTF8()), 0);
    h.tick();
    EXPECT_TRUE (outside.getChildFile ("r1.json").existsAsFile());
    EXPECT_FALSE (h.responses().getChildFile ("r1.json").exists());

    // A missing requests folder is made again.
    ::unlink (h.requests().getFullPathName().toRawUTF8());
    // The unlink above removed only the link, so this tick finds no requests folder at all and
    // must create one, again with owner-only access.
    h.tick();
    EXPECT_TRUE (h.requests().isDirectory());
    EXPECT_EQ (modeOf (h.requests()), 0700);
    expectOk (h.ask (h.makeRequest ("get_json")));
}

TEST (McpBridgeTransport, ExpiredRequestIsJudgedByTheClock)
{
    BridgeHarness h;
    auto request = h.makeRequest ("get_json", "late");
    h.writeRequestText ("late.json", mcpJsonText (request));
    // Moves the clock without a tick in between, so the bridge first sees the request a minute
    // after it was made.
    h.nowMs += 60000;
    h.tick();
    expectError (h.readResponse ("late"), "REQUEST_EXPIRED", "Request has expired");
}

TEST (McpBridgeTransport, TwoInstancesShareTheRootButNotTheirRequests)
{
    BridgeHarness h;
    FakeBridgeProduct otherProduct;
    McpPluginBridge other (otherProduct.makeConfig (h.root));
    ASSERT_TRUE (other.isInitialised());

    auto misdirected = h.makeRequest ("get_json", "m1");
    misdirected.getDynamicObject()->setProperty ("instanceId", other.getInstanceId());
    // The request lands in the first instance's folder but names the second as its target. The
    // first one answers with an error under its own instance id and does not pass the request on.
    expectError (h.ask (misdirected), "WRONG_INSTANCE", "Request targets a different plugin instance");
    EXPECT_EQ (h.readResponse ("m1")["instanceId"].toString(), h.get().getInstanceId());
}

} // namespace ostrel::testing

namespace ostrel::testing
{

TEST (McpBridgeTransport, RequestsArrivingTogetherAreAnsweredInNameOrder)
{
    BridgeHarness h;

    // "z" is written first on purpose, so order of arrival and order of name differ. Both expect
    // revision 1: "a" runs first and moves the revision on, which leaves "z" with a conflict and
    // the project at 2 steps, not 3.
    for (const auto* id : { "z", "a" })
    {
        auto request = h.makeRequest ("set_json", id);
        request.getDynamicObject()->setProperty ("project", FakeBridgeProduct::makeProject (id[0] == 'a' ? 2 : 3));
        request.getDynamicObject()->setProperty ("expectedRevision", 1);
        request.getDynamicObject()->setProperty ("changeId", juce::String ("change-") + id);
        h.writeRequestText (juce::String (id) + ".json", mcpJsonText (request));
    }

    h.tick();
    expectOk (h.readResponse ("a"));
    expectError (h.readResponse ("z"), "REVISION_CONFLICT", "Project revision has changed");
    EXPECT_EQ ((int) h.product.project["steps"], 2);
}

TEST (McpBridgeTransport, ControlCharactersAreWrittenAsStandardJson)
{
    BridgeHarness h (false);
    h.product.project.getDynamicObject()->setProperty ("sections", juce::Array<juce::var> { juce::String ("Bell") + juce::String::charToString (7) });
    h.start();

    const auto text = h.get().getFolders().getPresenceFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("Bell\\u0007")) << text;
    EXPECT_FALSE (text.contains ("\\a"));
    EXPECT_EQ (juce::JSON::parse (text)["activeSectionName"].toString(), "Bell" + juce::String::charToString (7));
}

// A fast client reads and deletes an answer the moment it appears: that is no failure,
// and the request is not answered a second time.
TEST (McpBridgeTransport, AnAnswerTakenAtOnceIsNotWrittenAgain)
{
    BridgeHarness h;
    int published = 0;
    // The hook does not belong to one bridge and captures locals of this test by reference, so it
    // must be cleared before they go out of scope. Otherwise a later publish would call into dead
    // variables.
    McpBridgeFiles::setAfterPublishForTesting ([&] (const juce::File& target)
    {
        // Only answers are counted and removed; a presence file published in the meantime lies in
        // another folder and is left alone.
        if (target.getParentDirectory() == h.responses())
        {
            ++published;
            EXPECT_EQ (modeOf (target), 0600);   // its final mode before anyone could read it
            McpBridgeFiles::removeEntry (target);
        }
    });

    h.writeRequestText ("fast.json", mcpJsonText (h.makeRequest ("get_json", "fast")));
    h.tick();
    // Two full retry intervals, so an answer wrongly taken for a failed write would be published
    // again and raise the count.
    h.advance (1000);
    h.advance (1000);
    McpBridgeFiles::setAfterPublishForTesting ({});

    EXPECT_EQ (published, 1);
    EXPECT_FALSE (h.requests().getChildFile ("fast.json").exists());
    EXPECT_EQ (h.get().getLastError(), "");
}

// An unusable file name whose answer cannot be written keeps the address chosen the first
// time: every retry goes to the same response file, from the cache.
TEST (McpBridgeTransport, ARetriedAnswerKeepsItsAddress)
{
    // An empty body stands for a valid request that can only be built in the loop, where the
    // harness exists.
    struct Case { const char* fileName; juce::String body; };
    const Case cases[] = {
        { "with space.json", {} },        // body id valid: answered under it
        { "~home.json", "not JSON" },     // nothing usable: answered under a fresh id
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        BridgeHarness h;
        const auto body = c.body.isNotEmpty() ? c.body : mcpJsonText (h.makeRequest ("get_json", "body-id"));
        const auto responses = h.responses();

        // No answer can be written while a plain file stands where the folder was.
        ASSERT_TRUE (responses.deleteRecursively());
        // With a file where the folder should be, no response name can work, whichever address the
        // bridge picks. Blocking a single name would not do, as the fresh id is not known
        // beforehand.
        ASSERT_TRUE (responses.replaceWithText ("blocked"));
        h.writeRequestText (c.fileName, body);
        h.tick();

        for (int retry = 0; retry < 3; ++retry)
            h.advance (1000);

        // The cache keeps one entry per address, so picking a new id on each attempt would leave
        // several by now. A single entry shows that the first choice was kept.
        EXPECT_EQ (h.getResponseCacheSize(), 1u);

        ASSERT_TRUE (responses.deleteFile());
        ASSERT_TRUE (responses.createDirectory().wasOk());
        h.advance (1000);

        const auto files = responseFiles (h);
        ASSERT_EQ (files.size(), 1);
        EXPECT_EQ (juce::JSON::parse (files[0])["requestId"].toString(), files[0].getFileNameWithoutExtension());
        EXPECT_EQ (h.requests().getNumberOfChildFiles (juce::File::findFiles), 0);
        EXPECT_EQ (h.getResponseCacheSize(), 1u);
    }
}

// Another local user must not be able to swap an instance folder and have requests of
// theirs applied to this user's project.
TEST (McpBridgeTransport, FoldersOthersMayWriteToAreRefused)
{
    {
        SCOPED_TRACE ("a root anyone may write to");
        BridgeHarness h (false);
        ASSERT_TRUE (h.root.createDirectory().wasOk());
        ASSERT_EQ (::chmod (h.root.getFullPathName().toRawUTF8(), 0777), 0);
        McpPluginBridge bridge (h.product.makeConfig (h.root));
        EXPECT_FALSE (bridge.isInitialised());
        EXPECT_EQ (bridge.getLastError(), "MCP bridge folder is not private to this user: " + h.root.getFullPathName());
        // The refusal must come before anything is created inside the shared folder.
        EXPECT_EQ (h.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

        // Shared with the sticky bit, as /tmp is: others cannot swap what is ours.
        ASSERT_EQ (::chmod (h.root.getFullPathName().toRawUTF8(), 01777), 0);
        // Completes the one-second wait before start-up is tried again, so the changed mode is
        // seen by this tick.
        h.nowMs += 1000;
        bridge.timerCallback();
        EXPECT_TRUE (bridge.isInitialised()) << bridge.getLastError();
    }

    {
        SCOPED_TRACE ("an instance folder opened up after start-up");
        BridgeHarness h;
        const auto instance = h.get().getFolders().getInstanceFolder();
        ASSERT_EQ (::chmod (instance.getFullPathName().toRawUTF8(), 0777), 0);
        h.writeRequestText ("r1.json", mcpJsonText (h.makeRequest ("get_json", "r1")));
        h.tick();
        // The request is neither answered nor dropped while the folder is open to others, so it
        // can still be served once the mode is put right.
        EXPECT_TRUE (h.requests().getChildFile ("r1.json").existsAsFile());
        EXPECT_FALSE (h.responses().getChildFile ("r1.json").exists());
        EXPECT_EQ (h.get().getLastError(), "MCP bridge folder is not private to this user: " + instance.getFullPathName());

        ASSERT_EQ (::chmod (instance.getFullPathName().toRawUTF8(), 0700), 0);
        // The clock has not moved since the refusal: the folder check runs afresh on each tick and
        // puts no back-off on the request.
        h.tick();
        expectOk (h.readResponse ("r1"));
    }

    // Giving a folder to another user takes root rights, so this part is skipped in ordinary runs.
    // The mode is a correct 0700, which leaves ownership as the only thing to object to.
    if (::geteuid() == 0)
    {
        SCOPED_TRACE ("a root that belongs to another user");
        BridgeHarness h (false);
        ASSERT_TRUE (h.root.createDirectory().wasOk());
        ASSERT_EQ (::chmod (h.root.getFullPathName().toRawUTF8(), 0700), 0);
        ASSERT_EQ (::chown (h.root.getFullPathName().toRawUTF8(), 12345, 12345), 0);
        McpPluginBridge bridge (h.product.makeConfig (h.root));
        EXPECT_FALSE (bridge.isInitialised());
        EXPECT_EQ (bridge.getLastError(), "MCP bridge folder is not private to this user: " + h.root.getFullPathName());
    }
}

// Slow requests must not hold the message thread: once a tick has used its budget, the
// requests not yet started wait for the next tick (the first one of a tick always runs).
TEST (McpBridgeTransport, ATickStopsStartingRequestsOnceItsBudgetIsUsed)
{
    BridgeHarness h;
    // Each export moves the clock by the whole budget, so a single get_json uses up its tick. The
    // budget is measured on the harness clock, which makes the slow request repeatable without any
    // real delay.
    h.product.onExport = [&h] { h.nowMs += McpPluginBridge::tickBudgetMs; };

    for (const auto* id : { "a", "b", "c" })
        h.writeRequestText (juce::String (id) + ".json", mcpJsonText (h.makeRequest ("get_json", id)));

    for (const auto* id : { "a", "b", "c" })
    {
        SCOPED_TRACE (id);
        h.tick();
        expectOk (h.readResponse (id));
        // Gives 1 for "a", 2 for "b" and 3 for "c": exactly one more answer after each tick.
        EXPECT_EQ (responseFiles (h).size(), id[0] - 'a' + 1);
    }

    // Quick requests still go 32 to a tick.
    h.product.onExport = nullptr;

    for (int i = 0; i < 32; ++i)
        h.writeRequestText ("q" + juce::String (i).paddedLeft ('0', 2) + ".json", mcpJsonText (h.makeRequest ("get_json")));

    h.tick();
    EXPECT_EQ (h.requests().getNumberOfChildFiles (juce::File::findFiles), 0);
}

// An answer beyond the response limit would fail to be written every second for ever.
TEST (McpBridgeTransport, AnAnswerTooLargeToWriteIsAnsweredOnceWithTheSizeError)
{
    BridgeHarness h (false);
    auto config = h.product.makeConfig (h.root);
    int calls = 0;
    config.handleProductResource = [&calls] (const juce::String&, const juce::var&, McpProductResourceResponse& response)
    {
        ++calls;
        auto payload = std::make_unique<juce::DynamicObject>();
        // The text alone is already as long as the limit, so the JSON around it is sure to push
        // the answer over.
        payload->setProperty ("blob", juce::String::repeatedString ("x", (int) McpPluginBridge::maxResponseBytes));
        response.payload = juce::var (payload.release());
        return juce::Result::ok();
    };
    // Takes the harness's own slot, so that tick(), readResponse() and the other helpers work on
    // this bridge. The handler has to be in the config before construction.
    h.bridge = std::make_unique<McpPluginBridge> (config);
    ASSERT_TRUE (h.get().isInitialised());

    auto request = h.makeRequest ("kadro_list_output_profiles", "huge");
    request.getDynamicObject()->setProperty ("payload", juce::var (new juce::DynamicObject()));
    h.writeRequestText ("huge.json", mcpJsonText (request));
    h.tick();
    h.advance (1000);
    h.advance (1000);

    const auto answer = h.readResponse ("huge");
    expectError (answer, "MESSAGE_TOO_LARGE", "MCP JSON output exceeds the 8 MB limit");
    EXPECT_EQ (answer["requestId"].toString(), "huge");
    // The handler ran once: the size error replaced the answer straight away, and the two later
    // ticks found nothing left to do.
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (h.requests().getChildFile ("huge.json").exists());
    EXPECT_EQ (h.get().getLastError(), "");
    // The cache must hold the short error and not the refused payload of several megabytes, or
    // such answers would pile up in memory.
    EXPECT_LT (h.get().getResponseCache().totalBytes(), (size_t) 65536);
}

// Setting the system clock back must not stop retries or presence; the presence stamps
// and leases stay wall times, as clients compare them with their own clocks.
TEST (McpBridgeTransport, IntervalsFollowTheMonotonicClockAndStampsTheWallClock)
{
    BridgeHarness h;
    const auto presenceFile = h.get().getFolders().getPresenceFile();
    h.responses().getChildFile ("blocked.json").createDirectory();
    h.writeRequestText ("blocked.json", mcpJsonText (h.makeRequest ("get_json", "blocked")));
    h.tick();
    ASSERT_TRUE (h.requests().getChildFile ("blocked.json").existsAsFile());

    // Puts the wall clock back one hour while nowMs keeps going forward. A retry time compared
    // with wall time would then lie about an hour ahead, and the step of 1000 ms below would not
    // reach it.
    h.wallShiftMs = -3600000;
    h.responses().getChildFile ("blocked.json").deleteRecursively();
    h.advance (1000);
    expectOk (h.readResponse ("blocked"));

    // Together with the 1000 ms above this makes 5000 ms since start-up, so a refresh is due by
    // the steady clock. The new stamp is earlier than the first one, as it follows the wall clock
    // back.
    h.advance (4000);
    const auto presence = juce::JSON::parse (presenceFile);
    EXPECT_EQ ((juce::int64) presence["updatedAtMs"], h.nowMs + h.wallShiftMs);
    EXPECT_EQ ((juce::int64) presence["leaseUntilMs"], h.nowMs + h.wallShiftMs + 15000);
}

} // namespace ostrel::testing
