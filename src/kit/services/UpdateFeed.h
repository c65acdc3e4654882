#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{

/** What one answer of the update feed offers. */
struct UpdateFeedOffer
{
    bool updateAvailable = false;   // newer than the running version, with a download address
    juce::String latestVersion;
    juce::String downloadUrl;       // a well-formed https address, or empty
    juce::String releaseNotesUrl;   // a well-formed https address, or empty
};

/** Reads the feed's JSON object for the running version. Addresses that are not
    well-formed https addresses are dropped, so nothing else ever reaches the launcher.
    Pure; any thread. */
UpdateFeedOffer readUpdateFeed (const juce::var& document, const juce::String& runningVersion);

/** A link the help panel may offer: a well-formed https address, else nothing. */
juce::String safeUpdateLink (const juce::String& url);

} // namespace ostrel
