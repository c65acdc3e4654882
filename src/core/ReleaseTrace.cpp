/*
 * Appends one JSON line when the object is destroyed, provided the environment variable holds an
 * absolute path; bridgeEnding is read only then, so it must be set earlier.
 */
#include "core/ReleaseTrace.h"

#include "kit/platform/GaveUpWaits.h"

ReleaseTrace::~ReleaseTrace()
{
    const auto path = juce::SystemStats::getEnvironmentVariable (environmentVariable, {});

    if (! juce::File::isAbsolutePath (path))
        return;

    // Instances of several processes may share the file: one short append each.
    juce::FileOutputStream out { juce::File (path) };

    if (out.openedOk())
        out.writeText (makeLine() + "\n", false, false, nullptr);
}

juce::String ReleaseTrace::makeLine() const
{
    auto* line = new juce::DynamicObject();
    line->setProperty ("bridge", juce::String (bridgeEnding));
    line->setProperty ("gaveUpWaits", ostrel::GaveUpWaits::count());
    // The var takes over the object's lifetime; true keeps the JSON on a single line.
    return juce::JSON::toString (juce::var (line), true);
}
