#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace ostrel
{

/** The anonymous heartbeat, sent only with the user's consent: at most one automatic
    heartbeat per local day per plug-in format and host once the transport has played
    for five seconds, one each time the editor opens (forced), and one when the user
    gives consent. It also keeps the consent and the welcome card's marker in the
    "telemetry" section of the settings.

    Without a product id, version, endpoint or settings folder every request is ignored:
    a build without a service address never sends anything.

    Threads: the audio thread only calls countPlayedSamples (lock-free, no allocation);
    the message thread runs the timer, the requests and the consent calls; the send runs
    on the "TelemetryClient" thread. Every flag they share is an atomic.
*/
class TelemetryClient : public juce::Thread,
                        private juce::Timer
{
public:
    struct Config
    {
        juce::String productId;                   // sent as "product"
        juce::String productName;                 // shown by the welcome card, not sent
        juce::String version;
        juce::String endpointUrl;                 // empty: never sends
        juce::String settingsFolder;              // empty: no state, never sends
        juce::String pluginFormat;                // "vst3", "standalone", ...
        juce::String defaultDawName { "Unknown" };
        std::function<juce::String()> dawName;    // called on the sending thread; may be empty
        juce::String consentVersion;              // empty: any stored consent counts
        juce::String welcomeVersion;
        bool internalBuild = false;
        int initialDelayMs = 15000;               // before a send the user or the editor asked for
        int timeoutMs = 10000;                    // connection time-out of the POST
    };

    struct State
    {
        juce::String installId;
        juce::String firstSeenAtUtc;
        bool telemetryEnabled = false;
        juce::String consentVersion;
        juce::String welcomeVersion;
        juce::String lastPingDate;
        juce::var lastPingDatesByHost;            // as read: normally an object of key -> date
    };

    static const char* const consentDescription;

    explicit TelemetryClient (Config config);
    ~TelemetryClient() override;

    const Config& getConfig() const noexcept   { return config; }

    // audio thread ------------------------------------------------------------
    /** Called by prepareToPlay: five seconds' worth of samples becomes the threshold and
        the usage timer (re)starts; a rate of 0 or less starts nothing. */
    void prepareToPlay (double sampleRate);

    /** Adds a block's samples while playing. Wait-free. */
    void countPlayedSamples (int numSamples, bool playing) noexcept;

    // message thread ----------------------------------------------------------
    void requestSend();
    /** Like requestSend, but this heartbeat goes out even if today's was sent already.
        The force stays set for the next run when one is already on its way. */
    void forceSend();

    bool isEnabled() const;
    void setConsent (bool enabled);
    bool shouldShowWelcome() const;
    void markWelcomeSeen();
    juce::String getDawName() const;

    /** The usage trigger the 500 ms timer runs: after the threshold, once per local day,
        a heartbeat with consent. Public so tests need not wait for the timer. */
    void checkUsageTrigger();

    // state and payload -------------------------------------------------------
    State loadState() const;
    bool saveState (const State& state) const;
    juce::String buildPayload (const State& state, const juce::String& dawName) const;

    /** The OS major version the heartbeat names: the number after "Windows ", "Mac OSX "
        or "iOS " up to the first "." (1 to 4 digits, no leading 0), else "Unknown". */
    static juce::String osMajorVersion (const juce::String& operatingSystemName);

    /** The time the client reads for dates and time stamps; tests may replace it. */
    std::function<juce::Time()> clock = [] { return juce::Time::getCurrentTime(); };

    int64_t getPlayedSampleCount() const noexcept   { return playedSamples.load(); }
    bool isSendInFlight() const noexcept            { return sendInFlight.load(); }

    static constexpr int stopWaitMs = 5000;
    static constexpr int requestDeadlineMs = 4000;   // below stopWaitMs: a stop never has to kill

private:
    void run() override;
    void timerCallback() override   { checkUsageTrigger(); }

    void startSendRun();
    bool consentAllows (const State& state) const;
    bool postJson (const juce::String& payload);
    juce::String timeStamp() const;
    juce::String today() const;

    const Config config;

    std::atomic<bool> sendInFlight { false };
    std::atomic<bool> forceNextSend { false };
    std::atomic<bool> skipInitialDelay { false };
    std::atomic<bool> abortRequest { false };

    // written: audio thread (add) and message thread (reset)   read: both
    std::atomic<int64_t> playedSamples { 0 };
    // written: prepareToPlay   read: audio thread
    std::atomic<int64_t> usageThresholdSamples { 0 };
    // set: audio thread   taken: timer
    std::atomic<bool> usageThresholdReached { false };
    std::atomic<int64_t> lastUsageTriggerDate { -1 };   // yyyymmdd

    JUCE_DECLARE_NON_COPYABLE (TelemetryClient)
};

} // namespace ostrel
