/*
 * Asks a VST3 host for its name, reduces it to a short plain form and keeps it under a lock for
 * readers on other threads.
 */
#include "kit/services/TelemetryHostContext.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

namespace ostrel
{

namespace
{
    juce::String queryHostName (Steinberg::FUnknown* host)
    {
        if (host == nullptr)
            return {};

        // A successful queryInterface adds a reference, which the release() below gives back once
        // the name has been copied.
        void* found = nullptr;
        if (host->queryInterface (Steinberg::Vst::IHostApplication_iid, &found) != Steinberg::kResultOk || found == nullptr)
            return {};

        auto* application = static_cast<Steinberg::Vst::IHostApplication*> (found);
        Steinberg::Vst::String128 name {};
        juce::String result;

        if (application->getName (name) == Steinberg::kResultOk)
        {
            // Guarantees a terminator inside the 128-character buffer before it is read as a
            // string.
            name[127] = 0;
            result = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
        }

        application->release();
        return result;
    }
}

void TelemetryHostContext::setIHostApplication (Steinberg::FUnknown* host)
{
    // The host is called before the lock is taken, so a slow host cannot hold up getHostName.
    const auto cleaned = sanitiseHostName (queryHostName (host));
    const juce::ScopedLock sl (lock);
    hostName = cleaned;
}

juce::String TelemetryHostContext::getHostName() const
{
    const juce::ScopedLock sl (lock);
    return hostName;
}

juce::String TelemetryHostContext::sanitiseHostName (const juce::String& reportedName)
{
    // Such a name is dropped whole; other unlisted characters are merely removed.
    if (reportedName.containsAnyOf ("/\\\r\n\t"))
        return {};

    auto name = reportedName.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ._()+-")
                            .trim();
    // A leading "(" or "-" goes too: "(Host) 7" becomes "Host) 7".
    name = name.trimCharactersAtStart ("._()+-").trim().substring (0, 64);

    return name.equalsIgnoreCase ("Unknown") ? juce::String() : name;
}

} // namespace ostrel
