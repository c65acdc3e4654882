/*
 * Checks when the processor's telemetry client and update checker start work, and what reaches the
 * network. The service addresses are shared static state, so a test that needs a server starts a
 * local one, points the base at it and lets a scope guard reset it. Block-driven tests play
 * 6000-sample blocks at 48 kHz, 125 ms each, to move the played-sample count towards the
 * five-second usage threshold. Server objects are declared before the processors that call them,
 * so they outlive those processors.
 */
#include <gtest/gtest.h>

#include "core/KadroAudioProcessor.h"
#include "core/ServiceAddresses.h"
#include "data/KitTestFolder.h"
#include "kit/platform/HttpRequest.h"
#include "support/AllocationCounter.h"
#include "support/BlockDriver.h"
#include "support/LocalHttpServer.h"
#include "support/MessagePump.h"

namespace
{
    /** Points the services at base for one test. */
    struct ServiceBase
    {
        explicit ServiceBase (const juce::String& base)   { ServiceAddresses::setBaseForTesting (base); }
        // Runs even when an ASSERT returns early from the test, so a later test does not inherit a
        // dead local address.
        ~ServiceBase()                                     { ServiceAddresses::resetForTesting(); }
    };
}

TEST (ProcessorServices, TheDefaultBuildNeverTouchesTheNetwork)
{
    // The expectations below hold for a build with an empty base, so a build with a configured
    // address skips them.
    if (ServiceAddresses::base().isNotEmpty())
        GTEST_SKIP() << "this build names a service address";

    EXPECT_EQ (ServiceAddresses::telemetryHeartbeat(), "");
    EXPECT_EQ (ServiceAddresses::updateFeed(), "");
    EXPECT_EQ (ServiceAddresses::supportRequest(), "");

    // The counter is static and earlier tests may have raised it, so the test compares against
    // this starting value instead of zero.
    const int calls = ostrel::HttpRequest::getCallCount();
    {
        BlockDriver d (48000.0, 6000);
        d.processor->telemetryClient.setConsent (true);
        d.processor->startUpdateCheck();
        d.processor->forceTelemetrySend();
        d.processor->requestTelemetrySend();
        // 50 blocks of 6000 samples are 300000 samples, or 6.25 s at 48 kHz, so the usage
        // threshold is crossed with consent given.
        d.playBlocks (50);   // past five seconds of playing
        d.processor->telemetryClient.checkUsageTrigger();

        EXPECT_FALSE (d.processor->telemetryClient.isThreadRunning());
        EXPECT_FALSE (d.processor->updateChecker.isThreadRunning());
        EXPECT_EQ (d.processor->updateChecker.getStatus(), ostrel::UpdateChecker::idle);
    }
    EXPECT_EQ (ostrel::HttpRequest::getCallCount(), calls);
}

TEST (ProcessorServices, ChecksForUpdatesOnlyWhenAskedAndStopsAtOnce)
{
    // Hanging replies keep a request open, so the checker is still busy when the processor is
    // destroyed further down.
    LocalHttpServer server (R"({ "/api/updates/kadro.json": { "hang": true }, "/api/telemetry/heartbeat": { "hang": true } })");
    ASSERT_TRUE (server.isRunning());
    ServiceBase base (server.baseUrl());
    CapturingLogger log;

    {
        // a host scanner makes and drops instances: no request
        KitTestFolder folder;
        for (int i = 0; i < 3; ++i)
            KadroAudioProcessor scanned;
    }
    EXPECT_EQ (server.requests().size(), 0);

    KitTestFolder folder;
    auto processor = std::make_unique<KadroAudioProcessor>();
    EXPECT_EQ (processor->updateChecker.getStatus(), ostrel::UpdateChecker::idle);

    processor->startUpdateCheck();   // the editor's first opening
    processor->startUpdateCheck();   // later openings: nothing more
    // The request is made in the background, so the test waits for it to arrive before reading the
    // first entry.
    ASSERT_TRUE (server.waitForRequests (1));
    EXPECT_EQ (server.requests()[0]["path"].toString(), "/api/updates/kadro.json");
    EXPECT_EQ (processor->updateChecker.getStatus(), ostrel::UpdateChecker::checking);

    const auto before = juce::Time::getMillisecondCounter();
    processor.reset();
    // The counter is unsigned, so the difference stays right even if it wraps between the two
    // readings.
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 3000u);
    // JUCE logs this text when stopThread runs out of time and kills the thread by force. Its
    // absence shows that the checker left by itself although its request was still hanging.
    EXPECT_FALSE (log.contains ("killing thread"));
    EXPECT_EQ (server.requests().size(), 1);
}

TEST (ProcessorServices, TheEditorsForcedHeartbeatCarriesTheFormat)
{
    LocalHttpServer server (R"({ "/api/telemetry/heartbeat": { "status": 204 } })");
    ASSERT_TRUE (server.isRunning());
    ServiceBase base (server.baseUrl());

    KitTestFolder folder;
    KadroAudioProcessor processor;
    const auto& config = processor.telemetryClient.getConfig();
    EXPECT_EQ (config.endpointUrl, server.baseUrl() + "/api/telemetry/heartbeat");
    EXPECT_EQ (config.settingsFolder, "OSTREL/Kadro");
    EXPECT_EQ (config.initialDelayMs, 15000);
    EXPECT_EQ (config.consentVersion, "2026-07-10");

    // without consent the editor's opening sends nothing (the run ends after its delay)
    processor.forceTelemetrySend();
    // The run counts as in flight even without consent, so consent does not decide whether it
    // starts, just whether anything is sent.
    EXPECT_TRUE (processor.telemetryClient.isSendInFlight());
    processor.requestTelemetrySend();
    processor.telemetryClient.signalThreadShouldExit();
    // The 5000 ms limit is shorter than the 15000 ms initial delay, so a run still waiting there
    // has to wake on the exit signal. Joining the thread first also means the zero requests below
    // cannot be upset by a late one.
    ASSERT_TRUE (processor.telemetryClient.waitForThreadToExit (5000));
    EXPECT_EQ (server.requests().size(), 0);

    struct Case { juce::AudioProcessor::WrapperType type; const char* format; };
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST,         "vst" },
        { juce::AudioProcessor::wrapperType_VST3,        "vst3" },
        { juce::AudioProcessor::wrapperType_AudioUnit,   "au" },
        { juce::AudioProcessor::wrapperType_AudioUnitv3, "auv3" },
        { juce::AudioProcessor::wrapperType_AAX,         "aax" },
        { juce::AudioProcessor::wrapperType_Standalone,  "standalone" },
        { juce::AudioProcessor::wrapperType_Unity,       "unity" },
        { juce::AudioProcessor::wrapperType_LV2,         "lv2" },
        { juce::AudioProcessor::wrapperType_Undefined,   "unknown" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KadroAudioProcessor::pluginFormatName (c.type), juce::String (c.format));
}

TEST (ProcessorServices, CountsPlayedSamplesOnlyWhilePlayingWithoutAllocating)
{
    BlockDriver d (48000.0, 6000);
    auto& telemetry = d.processor->telemetryClient;
    EXPECT_EQ (telemetry.getPlayedSampleCount(), 0);

    d.playBlocks (10);
    EXPECT_EQ (telemetry.getPlayedSampleCount(), 60000);

    // Neither a stopped transport nor a host that gives no position counts as playing, so the
    // total stays at 10 x 6000 = 60000.
    d.stoppedBlock();
    d.blockWithoutPosition();
    EXPECT_EQ (telemetry.getPlayedSampleCount(), 60000);

    d.playBlocks (1);   // playing again reloads the pattern, which may allocate
    EXPECT_EQ (telemetry.getPlayedSampleCount(), 66000);

    // the blocks that cross five seconds at 48 kHz only raise a flag for the timer
    long allocations = 0;
    // The count starts at 66000 and the threshold is 5 x 48000 = 240000, so 29 blocks reach it and
    // the other 11 add nothing. The allocation check therefore covers blocks before, at and after
    // the crossing.
    for (int i = 0; i < 40; ++i)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (d.bpm);
        info.setPpqPosition (d.nextBeat);
        d.playHead.position = info;
        // Moving the beat on by one block's length keeps the transport continuous, so no block
        // looks like a jump.
        d.nextBeat += d.beatsPerBlock();
        d.midi.clear();

        // Starts after the position and MIDI are set up, so the count covers processBlock and not
        // the test's own preparation.
        ScopedAllocationCount count;
        d.processor->processBlock (d.audio, d.midi);
        allocations += count.count();
    }
    EXPECT_EQ (telemetry.getPlayedSampleCount(), 240000);   // stops counting at the threshold
    // Where allocations cannot be counted, a zero would prove nothing, so the check is left out.
    if (ScopedAllocationCount::isAvailable())
    {
        EXPECT_EQ (allocations, 0);
    }

    // Preparing again starts a new count, even after the threshold was reached.
    d.processor->prepareToPlay (48000.0, 6000);
    EXPECT_EQ (telemetry.getPlayedSampleCount(), 0);
}
