#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bridge/McpPluginBridge.h"
#include "core/ProcessorBridge.h"
#include "core/ReleaseTrace.h"
#include "kit/platform/GaveUpWaits.h"
#include "support/MessagePump.h"
#include "support/bridge/FakeBridgeProduct.h"

using ostrel::McpPluginBridge;
using Ending = ProcessorBridge::Ending;

namespace
{

/** A bridge over the fake product in a temporary root, made on the message thread (the
    tests' main thread), so it is up at once and its folder exists. */
struct BridgeEnding : ::testing::Test
{
    BridgeEnding()
    {
        bridge = std::make_unique<McpPluginBridge> (product.makeConfig (root));
        folder = bridge->getFolders().getInstanceFolder();
    }

    ~BridgeEnding() override
    {
        pumpPendingMessages();
        root.getParentDirectory().deleteRecursively();
    }

    // A request the next tick answers by exporting the project.
    void queueRequest (const juce::String& id)
    {
        auto* request = new juce::DynamicObject();
        request->setProperty ("format", "ostrel-mcp-request");
        request->setProperty ("version", 1);
        request->setProperty ("requestId", id);
        request->setProperty ("instanceId", bridge->getInstanceId());
        request->setProperty ("operation", "get_json");
        request->setProperty ("createdAtMs", juce::Time::currentTimeMillis());
        request->setProperty ("expiresAtMs", juce::Time::currentTimeMillis() + 60000);
        bridge->getFolders().getRequestsFolder().getChildFile (id + ".json")
            .replaceWithText (juce::JSON::toString (juce::var (request)));
    }

    // Runs on a thread of its own while the message thread keeps dispatching, as in a host.
    template <typename Work>
    void onOtherThread (Work work)
    {
        std::atomic<bool> done { false };
        std::thread other ([&] { work(); done = true; });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return done.load(); }));
        other.join();
    }

    const juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("kadro-bridge-ending-" + juce::Uuid().toString()).getChildFile ("instances") };
    ostrel::testing::FakeBridgeProduct product;
    std::unique_ptr<McpPluginBridge> bridge;
    juce::File folder;
};

} // namespace

TEST_F (BridgeEnding, OnTheMessageThreadTheBridgeGoesAtOnce)
{
    ASSERT_TRUE (folder.isDirectory());
    EXPECT_EQ (ProcessorBridge::endBridge (bridge), Ending::onMessageThread);
    EXPECT_EQ (bridge, nullptr);
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (ProcessorBridge::endBridge (bridge), Ending::none);
}

// JUCE's VST3 wrapper on Linux deletes the processor so: the message thread is parked in the
// lock, and a posted deletion could not run before the lock is let go.
TEST_F (BridgeEnding, UnderTheMessageManagersLockTheBridgeGoesAtOnce)
{
    const auto gaveUpBefore = ostrel::GaveUpWaits::count();
    Ending ending = Ending::none;
    bool goneWhileLocked = false;

    onOtherThread ([&]
    {
        const juce::MessageManagerLock lock;
        ending = ProcessorBridge::endBridge (bridge);
        goneWhileLocked = bridge == nullptr && ! folder.exists();
    });

    EXPECT_EQ (ending, Ending::underMessageLock);
    EXPECT_TRUE (goneWhileLocked);
    EXPECT_EQ (ostrel::GaveUpWaits::count(), gaveUpBefore);
}

// Anywhere else the bridge is retired at once and deleted by the message thread, later;
// from then on nothing reaches the product, whose callbacks may already be gone.
TEST_F (BridgeEnding, ElsewhereTheMessageThreadDeletesARetiredBridge)
{
    Ending ending = Ending::none;
    std::thread other ([&] { ending = ProcessorBridge::endBridge (bridge); });
    other.join();

    EXPECT_EQ (ending, Ending::handedToMessageThread);
    EXPECT_EQ (bridge, nullptr);

    const auto exportsBefore = product.exportCount;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! folder.exists(); }));
    EXPECT_EQ (product.exportCount, exportsBefore);
}

TEST_F (BridgeEnding, ARetiredBridgeTicksWithoutTouchingTheProduct)
{
    queueRequest ("c0ffee00-0000-4000-8000-000000000001");
    const auto exportsBefore = product.exportCount;

    std::thread other ([this] { bridge->retire(); });
    other.join();

    EXPECT_TRUE (bridge->isRetired());
    EXPECT_FALSE (bridge->isTimerRunning());
    bridge->timerCallback();
    EXPECT_EQ (product.exportCount, exportsBefore);
    EXPECT_EQ (bridge->getFolders().getResponsesFolder().getNumberOfChildFiles (juce::File::findFiles), 0);
}

// A tick under way when the processor goes is let finish before endBridge returns: its answer
// is written by then. (A flag set after timerCallback returns would race endBridge, which may
// return as soon as the tick lets go of its lock.)
TEST_F (BridgeEnding, EndingWaitsOnlyForATickUnderWay)
{
    queueRequest ("c0ffee00-0000-4000-8000-000000000002");
    const auto responses = bridge->getFolders().getResponsesFolder();
    juce::WaitableEvent tickStarted { true }, endingStarted { true };
    std::atomic<bool> answeredBeforeEndReturned { false };
    bool inTick = false;

    product.onExport = [&]
    {
        if (inTick)
        {
            tickStarted.signal();
            endingStarted.wait (-1);
        }
    };

    std::thread other ([&]
    {
        tickStarted.wait (-1);
        endingStarted.signal();
        (void) ProcessorBridge::endBridge (bridge);
        answeredBeforeEndReturned = responses.getNumberOfChildFiles (juce::File::findFiles, "*.json") == 1;
    });

    auto* ticking = bridge.get();
    inTick = true;
    ticking->timerCallback();
    other.join();

    EXPECT_TRUE (answeredBeforeEndReturned);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! folder.exists(); }));
}

TEST (ReleaseTrace, SaysHowTheBridgeEndedAndHowManyWaitsRanOut)
{
    ReleaseTrace trace;
    trace.bridgeEnding = ProcessorBridge::describe (Ending::underMessageLock);
    const auto line = juce::JSON::parse (trace.makeLine());

    EXPECT_EQ (line["bridge"].toString(), "under-message-lock");
    EXPECT_EQ ((int) line["gaveUpWaits"], ostrel::GaveUpWaits::count());
    EXPECT_FALSE (trace.makeLine().containsChar ('\n'));
}
