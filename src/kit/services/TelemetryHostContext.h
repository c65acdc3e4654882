#pragma once

#include <juce_core/juce_core.h>

namespace Steinberg { class FUnknown; }

namespace ostrel
{

/** Remembers the name a VST3 host gives for itself, so telemetry can name the host.

    The VST3 wrapper hands over the host's application object once the component is
    initialised; the telemetry thread reads the name later.

    Thread: any (the name is guarded by a critical section).
*/
class TelemetryHostContext
{
public:
    /** Asks the host object for its name and stores it cleaned; an absent host, one that
        does not answer, or a name that cannot be trusted stores an empty name. */
    void setIHostApplication (Steinberg::FUnknown* host);

    juce::String getHostName() const;

    /** The cleaned form of a host's self-reported name; empty when the name holds a path
        separator or a line break, or comes out as "Unknown". */
    static juce::String sanitiseHostName (const juce::String& reportedName);

private:
    juce::CriticalSection lock;
    juce::String hostName;   // guarded by lock
};

} // namespace ostrel
