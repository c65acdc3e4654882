/*
 * Decides whether a newer version is on offer, first from the cached answer and then, if that is
 * stale, from the feed on a background thread. start() publishes any cached offer and launches
 * run(), which fetches the document, turns it into a Result, publishes it and caches it. Results
 * pass between the threads through publish and copyResult under a spin lock, and listeners hear of
 * them by change messages.
 */
#include "kit/services/UpdateChecker.h"

#include "kit/services/UpdateFeed.h"

#include "kit/platform/HttpRequest.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/ThreadStop.h"
#include "kit/platform/WebAddress.h"
#include "kit/settings/SettingsStore.h"

namespace ostrel
{

namespace
{
    const juce::Identifier updatesSection ("updates");
}

juce::String safeUpdateLink (const juce::String& url)
{
    return url.startsWithIgnoreCase ("https://") && WebAddress::isAllowed (url) ? url : juce::String();
}

UpdateFeedOffer readUpdateFeed (const juce::var& document, const juce::String& runningVersion)
{
    UpdateFeedOffer offer;
    offer.latestVersion = SafeJson::getString (document, "latest_version");
    offer.downloadUrl = safeUpdateLink (SafeJson::getString (document, "download_url"));
    offer.releaseNotesUrl = safeUpdateLink (SafeJson::getString (document, "release_notes_url"));
    // A newer version without an acceptable download link is not offered, and neither is one whose
    // version text does not parse.
    offer.updateAvailable = compareVersions (offer.latestVersion, runningVersion) > 0 && offer.downloadUrl.isNotEmpty();
    return offer;
}

std::optional<std::vector<int>> parseVersion (const juce::String& text)
{
    auto rest = text.trim();
    if (rest.startsWithChar ('v') || rest.startsWithChar ('V'))
        rest = rest.substring (1);

    if (rest.isEmpty())
        return std::nullopt;

    std::vector<int> parts;
    int start = 0;

    for (;;)
    {
        const int dot = rest.indexOfChar (start, '.');
        const auto part = rest.substring (start, dot < 0 ? rest.length() : dot);

        // A trailing or doubled dot leaves an empty part, so "1.2." and "1..2" are rejected as a
        // whole.
        if (part.isEmpty() || part.length() > 9 || ! part.containsOnly ("0123456789"))
            return std::nullopt;

        parts.push_back (part.getIntValue());

        if (dot < 0)
            return parts;

        start = dot + 1;
    }
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto pa = parseVersion (a);
    const auto pb = parseVersion (b);

    if (! pa || ! pb)
        return 0;

    // Parts compare as numbers from the left, so 1.10 is newer than 1.9; the shorter version is
    // padded with zeros.
    for (size_t i = 0; i < std::max (pa->size(), pb->size()); ++i)
    {
        const int x = i < pa->size() ? (*pa)[i] : 0;
        const int y = i < pb->size() ? (*pb)[i] : 0;

        if (x != y)
            return x > y ? 1 : -1;
    }

    return 0;
}

//==============================================================================
UpdateChecker::UpdateChecker (Config c)
    : juce::Thread ("UpdateChecker"),
      config (std::move (c))
{
}

UpdateChecker::~UpdateChecker()
{
    // The thread must end before the members run() uses are destroyed; abortRequest is the flag
    // its transfer was given.
    stopThreadWithoutKilling (*this, abortRequest, stopWaitMs);
}

void UpdateChecker::start()
{
    // The first call uses up the start even if it returns below for lack of a feed address or
    // version.
    if (started.exchange (true))
        return;

    if (config.feedUrl.isEmpty() || config.version.isEmpty())
        return;

    const auto host = WebAddress::hostOf (config.feedUrl);
    const bool localFeed = alwaysAskLocalFeeds && (host == "localhost" || host == "127.0.0.1" || host == "::1");

    // For a local feed the cache is not read at all, so no cached offer is published ahead of the
    // answer either.
    if (! localFeed && loadCachedResult())
        return;

    {
        const juce::SpinLock::ScopedLockType sl (resultLock);
        // loadCachedResult may just have published an offer from a stale cache; it stays visible
        // while the new check runs.
        if (result.status != updateAvailable)
            result.status = checking;
    }

    sendChangeMessage();
    startThread();
}

bool UpdateChecker::loadCachedResult()
{
    const auto cache = SettingsStore (config.settingsFolder).getSection (updatesSection);
    if (! SafeJson::isObject (cache))
        return false;

    const auto latest = SafeJson::getString (cache, "latest_version");
    const auto download = safeUpdateLink (SafeJson::getString (cache, "download_url"));
    const auto notes = safeUpdateLink (SafeJson::getString (cache, "release_notes_url"));
    const auto checkedAt = juce::Time::fromISO8601 (SafeJson::getString (cache, "last_checked_utc"));

    // Compared again with the running version instead of relying on the stored "update_available",
    // so an offer disappears once that version is installed. This comes before the age check so
    // that a stale offer still shows.
    if (compareVersions (latest, config.version) > 0 && download.isNotEmpty())
        publish ({ updateAvailable, latest, download, notes });

    // A missing or unreadable time parses to 0 and counts as stale.
    if (checkedAt.toMilliseconds() <= 0)
        return false;

    // A time ahead of now is stale: a clock set back must not stop the checks for days.
    const auto age = clock() - checkedAt;
    // inHours() is fractional: 23.9 hours is fresh, 24.0 is not. Fresh without an offer means no
    // check, and the status stays idle.
    return age.inMilliseconds() >= 0 && age.inHours() < 24.0;
}

// Reached only with a usable answer, "up to date" included; after a failure the old time stays, so
// the next instance asks again.
void UpdateChecker::saveCachedResult (const Result& r)
{
    auto* cache = new juce::DynamicObject();
    cache->setProperty ("last_checked_utc", clock().toISO8601 (true));
    cache->setProperty ("latest_version", r.latestVersion);
    cache->setProperty ("download_url", r.downloadUrl);
    cache->setProperty ("release_notes_url", r.releaseNotesUrl);
    cache->setProperty ("update_available", r.status == updateAvailable);

    SettingsStore (config.settingsFolder).replaceSection (updatesSection, juce::var (cache));
}

UpdateChecker::Result UpdateChecker::resultFromFeed (const juce::var& document) const
{
    const auto offer = readUpdateFeed (document, config.version);
    return { offer.updateAvailable ? updateAvailable : upToDate, offer.latestVersion, offer.downloadUrl, offer.releaseNotesUrl };
}

void UpdateChecker::run()
{
    // What to return to if the check fails: a cached offer is kept, while "checking" goes back to
    // idle so that it does not stay on display.
    auto fallback = copyResult();
    if (fallback.status == checking)
        fallback.status = idle;

    HttpRequest request;
    request.url = config.feedUrl;
    request.headers.add ("Accept: application/json");
    request.connectTimeoutMs = connectTimeoutMs;
    request.deadlineMs = requestDeadlineMs;

    const auto response = request.perform (abortRequest);

    juce::var document;
    if (response.isSuccess())
        SafeJson::parse (response.body, document);

    // A checker being stopped neither notifies its listeners nor writes the cache.
    if (threadShouldExit())
        return;

    // A failed request leaves the document void, so it ends here together with bodies that are not
    // a JSON object.
    if (! SafeJson::isObject (document))
    {
        publish (fallback);
        return;
    }

    const auto fresh = resultFromFeed (document);
    publish (fresh);
    saveCachedResult (fresh);
}

void UpdateChecker::publish (const Result& r)
{
    {
        const juce::SpinLock::ScopedLockType sl (resultLock);
        result = r;
    }

    // Sent after the lock is released; JUCE delivers it later on the message thread, where
    // listeners read the result through the getters.
    sendChangeMessage();
}

UpdateChecker::Result UpdateChecker::copyResult() const
{
    const juce::SpinLock::ScopedLockType sl (resultLock);
    return result;
}

// Each getter takes its own copy, so two calls in a row may see different results if the check
// finishes between them.
UpdateChecker::Status UpdateChecker::getStatus() const          { return copyResult().status; }
bool UpdateChecker::isUpdateAvailable() const                   { return getStatus() == updateAvailable; }
juce::String UpdateChecker::getLatestVersion() const            { return copyResult().latestVersion; }
juce::String UpdateChecker::getDownloadUrl() const              { return copyResult().downloadUrl; }

} // namespace ostrel
