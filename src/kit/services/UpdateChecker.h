#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace ostrel
{

/** The numeric parts of a version text such as "1.4.0" or "v2": trimmed, one leading
    "v" or "V" dropped, split at every ".". Nothing when the rest is empty or a part is
    empty, holds anything but the digits 0-9, or has more than 9 digits (so no part can
    overflow an int). */
std::optional<std::vector<int>> parseVersion (const juce::String& text);

/** 1 when a is newer than b, -1 when older, 0 when equal or when either does not parse
    (so "1.4.0-beta" never counts as an update). Missing parts count as 0: 1.4 == 1.4.0. */
int compareVersions (const juce::String& a, const juce::String& b);

/** Asks the maker's update feed, once per instance and at most once a day per
    installation, whether a newer version exists, and tells its listeners when the answer
    changes. The last good answer is cached in the "updates" section of the settings.

    Rules beyond the plain feed: only a 2xx answer counts (an error page is never taken
    for "up to date" nor cached); the answer is capped in size and time; download and
    release-notes addresses, from the feed or the cache, are kept only when they are
    well-formed https addresses, so nothing else ever reaches the launcher; a cache time
    in the future counts as stale.

    start() is for the first editor opening, never the processor's constructor: host
    scanners create and destroy instances at once.

    Thread: start, the getters and the listeners on the message thread; the check on the
    "UpdateChecker" thread. The result is guarded by a spin lock.
*/
class UpdateChecker : public juce::ChangeBroadcaster,
                      public juce::Thread
{
public:
    enum Status { idle = 0, checking = 1, upToDate = 2, updateAvailable = 3 };

    struct Config
    {
        juce::String productId;        // kept, not sent
        juce::String productName;      // kept, not sent
        juce::String version;          // this plug-in's version
        juce::String feedUrl;          // empty: never checks
        juce::String settingsFolder;   // for the cache; empty: no cache
    };

    explicit UpdateChecker (Config config);
    ~UpdateChecker() override;

    /** The first call reads the cache and, unless a fresh one answers, starts the check;
        later calls do nothing. Nothing happens without a feed address or version. */
    void start();

    Status getStatus() const;
    bool isUpdateAvailable() const;
    juce::String getLatestVersion() const;
    juce::String getDownloadUrl() const;

    /** A feed on this machine (localhost, 127.0.0.1, ::1) is always asked, whatever the
        cache holds; tests of the cache turn this off. */
    bool alwaysAskLocalFeeds = true;

    /** The time the checker reads for the cache; tests set it before start(). */
    std::function<juce::Time()> clock = [] { return juce::Time::getCurrentTime(); };

    static constexpr int stopWaitMs = 5000;
    static constexpr int connectTimeoutMs = 10000;
    static constexpr int requestDeadlineMs = 4000;   // below stopWaitMs: a stop never has to kill

private:
    struct Result
    {
        Status status = idle;
        juce::String latestVersion, downloadUrl, releaseNotesUrl;
    };

    void run() override;

    /** True when the cache is fresh; publishes a cached offer even when it is not. */
    bool loadCachedResult();
    void saveCachedResult (const Result& result);
    void publish (const Result& result);
    Result copyResult() const;
    Result resultFromFeed (const juce::var& document) const;

    const Config config;
    std::atomic<bool> started { false };
    std::atomic<bool> abortRequest { false };

    mutable juce::SpinLock resultLock;
    Result result;   // guarded by resultLock

    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};

} // namespace ostrel
