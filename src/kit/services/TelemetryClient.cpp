/*
 * Posts one JSON heartbeat from a background thread, provided the consent stored in the settings
 * allows it. The usage trigger, requestSend and forceSend all end in startSendRun, where
 * sendInFlight lets one run through at a time. run() then waits, reads the stored state, checks
 * the consent and the day already recorded for this format and host, posts, and records the day
 * only after a successful answer. The stored state is not kept in memory: callers load the
 * settings section, change fields and write the whole section back.
 */
#include "kit/services/TelemetryClient.h"

#include "kit/platform/HttpRequest.h"
#include "kit/platform/GaveUpWaits.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/ThreadStop.h"
#include "kit/settings/SettingsStore.h"

#include <cmath>
#include <cstring>

namespace ostrel
{

namespace
{
    // The consent, install id and sent dates are stored under this key; renaming it would leave
    // them behind and telemetry would count as disabled.
    const juce::Identifier telemetrySection ("telemetry");


    // Chosen by the preprocessor, so it names the architecture of the build and not of the
    // machine: an x86 build on a 64-bit system still reports "x86".
    const char* buildArchitecture()
    {
       #if defined (__x86_64__) || defined (_M_X64)
        return "x64";
       #elif defined (__aarch64__) || defined (_M_ARM64)
        return "arm64";
       #elif defined (__i386__) || defined (_M_IX86)
        return "x86";
       #else
        return "unknown";
       #endif
    }
}

const char* const TelemetryClient::consentDescription =
    "Send anonymous system information (OS and major version, CPU, plugin format, DAW name) and one daily usage event.";

TelemetryClient::TelemetryClient (Config c)
    : juce::Thread ("TelemetryClient"),
      config (std::move (c))
{
}

TelemetryClient::~TelemetryClient()
{
    // The timer goes first so that checkUsageTrigger can start no further run; the thread must
    // then end before the members that run() uses are destroyed.
    stopTimer();
    stopThreadWithoutKilling (*this, abortRequest, stopWaitMs);
}

//==============================================================================
// Audio thread

void TelemetryClient::prepareToPlay (double sampleRate)
{
    // The clamp keeps the cast to int64_t defined for huge rates, and a NaN or infinite rate
    // becomes 0, which switches counting off. At 44100 Hz the threshold is 220500 samples.
    const double samples = std::isfinite (sampleRate) ? juce::jlimit (0.0, 1.0e12, sampleRate * 5.0) : 0.0;
    const auto threshold = (int64_t) samples;

    usageThresholdSamples.store (threshold);
    playedSamples.store (0);
    usageThresholdReached.store (false);

    if (threshold > 0)
        startTimer (500);
}

void TelemetryClient::countPlayedSamples (int numSamples, bool playing) noexcept
{
    const auto threshold = usageThresholdSamples.load (std::memory_order_relaxed);

    if (! playing || numSamples <= 0 || threshold <= 0 || usageThresholdReached.load (std::memory_order_relaxed))
        return;

    // fetch_add returns the count before this block, so just the block that crosses the threshold
    // raises the flag. With a threshold of 220500 and blocks of 512, that is the block going from
    // 220160 to 220672.
    const auto before = playedSamples.fetch_add (numSamples, std::memory_order_relaxed);
    if (before < threshold && before + numSamples >= threshold)
        usageThresholdReached.store (true, std::memory_order_release);
}

//==============================================================================
// Message thread

void TelemetryClient::checkUsageTrigger()
{
    // The exchange takes the flag, so one crossing is handled once; resetting the count afterwards
    // lets a session that runs past midnight reach the threshold again.
    if (! usageThresholdReached.exchange (false))
        return;

    playedSamples.store (0);

    const auto date = today().removeCharacters ("-").getLargeIntValue();
    auto last = lastUsageTriggerDate.load();

    // Claims the day in memory only. A new instance starts from -1 and triggers again, and the
    // date stored per host then keeps run() from sending twice.
    if (date == last || ! lastUsageTriggerDate.compare_exchange_strong (last, date))
        return;

    // The day's trigger is spent even without consent: at most once per day per instance.
    if (consentAllows (loadState()))
    {
        // Set before the thread starts, so that the new run finds it and goes out without the
        // initial delay.
        skipInitialDelay = true;
        startSendRun();
    }
}

void TelemetryClient::requestSend()
{
    startSendRun();
}

void TelemetryClient::forceSend()
{
    // Bypasses the check of today's date in run(), not the consent check.
    forceNextSend = true;
    startSendRun();
}

void TelemetryClient::startSendRun()
{
    if (config.productId.isEmpty() || config.version.isEmpty() || config.endpointUrl.isEmpty() || config.settingsFolder.isEmpty())
        return;

    // Claims the single run. From here on, either run() gives the claim back when it ends or the
    // last line of this method does.
    if (sendInFlight.exchange (true))
        return;

    if (startThread())
        return;

    // The last run cleared the flag but its thread is still on its way out: JUCE refuses
    // a new start until it has gone. A dropped request here would leave the flag set and
    // every later request ignored.
    if (waitForThreadToExit (1000) && startThread())
        return;

    if (isThreadRunning())
        GaveUpWaits::note();

    // No run started, so no ClearInFlight will release the claim; without this line later requests
    // would be turned away.
    sendInFlight = false;
}

// Consent is tied to the wording it was given for: a stored "1" stops counting once the
// configuration asks for "2", until setConsent stores the new version.
bool TelemetryClient::consentAllows (const State& state) const
{
    return state.telemetryEnabled && (config.consentVersion.isEmpty() || state.consentVersion == config.consentVersion);
}

bool TelemetryClient::isEnabled() const
{
    return config.settingsFolder.isNotEmpty() && consentAllows (loadState());
}

// Only stores the choice; sending is a separate request. Loading first preserves the welcome
// marker and the sent dates. Withdrawing consent keeps the install id, so giving it again
// continues with the same one.
void TelemetryClient::setConsent (bool enabled)
{
    if (config.settingsFolder.isEmpty())
        return;

    auto state = loadState();
    state.telemetryEnabled = enabled;

    if (config.consentVersion.isNotEmpty())
        state.consentVersion = config.consentVersion;

    if (enabled && state.installId.isEmpty())
    {
        state.installId = juce::Uuid().toDashedString().toLowerCase();
        state.firstSeenAtUtc = timeStamp();
    }

    saveState (state);
}

bool TelemetryClient::shouldShowWelcome() const
{
    return config.settingsFolder.isNotEmpty() && config.welcomeVersion.isNotEmpty()
        && loadState().welcomeVersion != config.welcomeVersion;
}

void TelemetryClient::markWelcomeSeen()
{
    if (config.settingsFolder.isEmpty() || config.welcomeVersion.isEmpty())
        return;

    auto state = loadState();
    state.welcomeVersion = config.welcomeVersion;
    saveState (state);
}

juce::String TelemetryClient::getDawName() const
{
    // defaultDawName is used only when there is no callback; a callback that returns blank text
    // gives "Unknown".
    const auto name = (config.dawName ? config.dawName() : config.defaultDawName).trim();
    return name.isEmpty() ? juce::String ("Unknown") : name;
}

//==============================================================================
// State and payload

TelemetryClient::State TelemetryClient::loadState() const
{
    State state;
    const auto section = SettingsStore (config.settingsFolder).getSection (telemetrySection);

    // A missing or malformed section yields the defaults, where telemetryEnabled is false, so
    // nothing is sent without a stored consent.
    if (! SafeJson::isObject (section))
        return state;

    state.installId = SafeJson::getString (section, "install_id");
    state.firstSeenAtUtc = SafeJson::getString (section, "first_seen_at_utc");
    state.telemetryEnabled = (bool) section.getProperty ("telemetry_enabled", false);
    state.consentVersion = SafeJson::getString (section, "consent_version");
    state.welcomeVersion = SafeJson::getString (section, "welcome_version");
    state.lastPingDate = SafeJson::getString (section, "last_ping_date");
    state.lastPingDatesByHost = section.getProperty ("last_ping_dates_by_host", {});
    return state;
}

// Replaces the whole section, so pass a State that came from loadState, or the fields left unset
// are lost. internal_build is taken from the configuration and not read back.
bool TelemetryClient::saveState (const State& state) const
{
    auto* section = new juce::DynamicObject();
    section->setProperty ("schema", 1);
    section->setProperty ("install_id", state.installId);
    section->setProperty ("first_seen_at_utc", state.firstSeenAtUtc);
    section->setProperty ("telemetry_enabled", state.telemetryEnabled);
    section->setProperty ("consent_version", state.consentVersion);
    section->setProperty ("internal_build", config.internalBuild);
    section->setProperty ("welcome_version", state.welcomeVersion);
    section->setProperty ("last_ping_date", state.lastPingDate);
    // An absent map is written as an empty object; any other value is written as it was read, and
    // run() replaces it if it is not an object.
    section->setProperty ("last_ping_dates_by_host", state.lastPingDatesByHost.isVoid() ? juce::var (new juce::DynamicObject())
                                                                                         : state.lastPingDatesByHost);

    return SettingsStore (config.settingsFolder).replaceSection (telemetrySection, juce::var (section));
}

juce::String TelemetryClient::buildPayload (const State& state, const juce::String& dawName) const
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("schema", 1);
    payload->setProperty ("product", config.productId);
    payload->setProperty ("version", config.version);
    payload->setProperty ("install_id", state.installId);
    payload->setProperty ("first_seen_at", state.firstSeenAtUtc);
    payload->setProperty ("platform", "linux");
    payload->setProperty ("os_major_version", osMajorVersion (juce::SystemStats::getOperatingSystemName()));
    payload->setProperty ("arch", buildArchitecture());
    payload->setProperty ("format", config.pluginFormat);
    payload->setProperty ("daw", dawName);
    payload->setProperty ("consent_version", state.consentVersion);
    payload->setProperty ("internal_build", config.internalBuild);
    payload->setProperty ("event_type", "daily_heartbeat");
    payload->setProperty ("event_at", timeStamp());

    return SafeJson::toJsonText (juce::var (payload), true, 15);
}

juce::String TelemetryClient::osMajorVersion (const juce::String& operatingSystemName)
{
    for (auto* prefix : { "Windows ", "Mac OSX ", "iOS " })
    {
        if (! operatingSystemName.startsWith (prefix))
            continue;

        // "Windows 8.1" gives "8", while "Windows XP" fails the digit check and ends as "Unknown",
        // as does a Linux name, which matches no prefix.
        const auto rest = operatingSystemName.substring ((int) strlen (prefix)).upToFirstOccurrenceOf (".", false, false);

        if (rest.isNotEmpty() && rest.length() <= 4 && rest.containsOnly ("0123456789") && ! rest.startsWithChar ('0'))
            return rest;
    }

    return "Unknown";
}

// JUCE writes local time with its UTC offset, so the first ten characters, which today() takes,
// are the local date.
juce::String TelemetryClient::timeStamp() const   { return clock().toISO8601 (true); }
juce::String TelemetryClient::today() const       { return timeStamp().substring (0, 10); }

//==============================================================================
// "TelemetryClient" thread

void TelemetryClient::run()
{
    // Clears the claim on every way out of run(), early returns included.
    struct ClearInFlight
    {
        std::atomic<bool>& flag;
        ~ClearInFlight() { flag = false; }
    } clearInFlight { sendInFlight };

    if (! skipInitialDelay.exchange (false))
    {
        // Waits in slices so that an exit request is noticed after about 100 ms at most instead of
        // after the whole delay; 250 ms would be split into 100, 100 and 50.
        for (int waited = 0; waited < config.initialDelayMs; waited += 100)
        {
            if (threadShouldExit())
                return;

            wait (juce::jmin (100, config.initialDelayMs - waited));
        }

        if (threadShouldExit())
            return;
    }

    // Read after the delay, so consent withdrawn in the meantime still stops this heartbeat.
    auto state = loadState();
    if (! consentAllows (state))
        return;

    const auto date = today();
    const auto dawName = getDawName();
    // Taken after the consent check: a run refused for lack of consent leaves the force set for
    // the next one. A failed POST does use it up.
    const bool force = forceNextSend.exchange (false);
    // Format and host together, as in "vst3:Unknown", so each pair has its own daily heartbeat.
    const auto key = config.pluginFormat + ":" + dawName;

    if (const auto sent = state.lastPingDatesByHost.getProperty (key, {}); sent.isString() && sent.toString() == date && ! force)
        return;

    // Saved before the POST, so a failed attempt and the next one carry the same install id.
    if (state.installId.isEmpty())
    {
        state.installId = juce::Uuid().toDashedString().toLowerCase();
        state.firstSeenAtUtc = timeStamp();
        saveState (state);
    }
    else if (state.firstSeenAtUtc.isEmpty())
    {
        state.firstSeenAtUtc = timeStamp();
        saveState (state);
    }

    // A failure returns before any date is recorded, so another request on the same day may try
    // again.
    if (threadShouldExit() || ! postJson (buildPayload (state, dawName)))
        return;

    // Read again: a consent change made while the heartbeat was on its way survives.
    auto after = loadState();
    after.lastPingDate = date;

    // getDynamicObject() returns null for anything but an object, so the map must be made one
    // before the date is added. Entries of other hosts stay.
    if (! SafeJson::isObject (after.lastPingDatesByHost))
        after.lastPingDatesByHost = juce::var (new juce::DynamicObject());

    after.lastPingDatesByHost.getDynamicObject()->setProperty (key, date);
    saveState (after);
}

bool TelemetryClient::postJson (const juce::String& payload)
{
    HttpRequest request;
    request.method = HttpRequest::Method::post;
    request.url = config.endpointUrl;
    request.headers = { "Accept: application/json", "Content-Type: application/json" };
    request.body = payload;
    request.connectTimeoutMs = config.timeoutMs;
    // Clamped to between 1 ms and requestDeadlineMs: a time-out of 10000 gives 4000, 2000 stays
    // 2000, and 0 gives 1.
    request.deadlineMs = juce::jmin (juce::jmax (1, config.timeoutMs), requestDeadlineMs);

    return request.perform (abortRequest).isSuccess();
}

} // namespace ostrel
