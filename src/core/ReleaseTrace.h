#pragma once

#include <juce_core/juce_core.h>

/** One line of JSON per released instance, appended to the file that the environment
    variable KADRO_RELEASE_TRACE names (nothing when it is unset): how the assistant bridge
    was ended and how many timed waits in this process have run out so far. Tests read it
    through hosts they do not control, where a stall shows only as a wait that gave up.

    The processor keeps one as its first member, so the line is written after every other
    member (the services' threads among them) has gone.

    Thread: the one that destroys the processor.
*/
class ReleaseTrace
{
public:
    static constexpr const char* environmentVariable = "KADRO_RELEASE_TRACE";

    ReleaseTrace() = default;
    ~ReleaseTrace();

    const char* bridgeEnding = "none";

    /** The line the destructor writes, for tests. */
    juce::String makeLine() const;

    JUCE_DECLARE_NON_COPYABLE (ReleaseTrace)
};
