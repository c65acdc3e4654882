// libFuzzer target for the host state: bytes handed to setStateInformation on a headless
// processor, as a host hands over the block it found in a song file. The first byte picks
// the form: even wraps the rest as XML text in JUCE's "VC2!" header with the right length,
// so the fuzzer reaches the reader; odd hands the rest over raw (header, lengths, encoding).
// Besides crashes and sanitizer reports it stops on broken promises:
//   - projectChangeCounter moves on every call, taken or refused;
//   - every parameter holds a number ("nan" in a song was once taken and written back);
//   - the engine ends with a song of at least one section, the active one in range;
//   - the state the processor then writes reads back; written and read again, it gives
//     the same song (checked whenever the song differs from the last one checked).
// One processor serves every input (building one reads every kit file).

#include <cmath>

#include "FuzzSupport.h"

#include "core/HostState.h"

using kadrofuzz::require;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = kadrofuzz::processor();

    if (size == 0 || size > (1u << 20))
        return 0;

    juce::MemoryBlock block;

    if ((data[0] & 1) == 0)
    {
        const auto length = (juce::uint32) (size - 1);
        block.append ("VC2!", 4);
        block.append (&length, 4);
        block.append (data + 1, size - 1);
        block.append ("", 1);
    }
    else
    {
        block.append (data + 1, size - 1);
    }

    const auto before = p.projectChangeCounter.load();
    p.setStateInformation (block.getData(), (int) block.getSize());
    require (p.projectChangeCounter.load() == before + 1, "projectChangeCounter moves on every state");

    for (const auto* parameter : p.getParameters())
        require (std::isfinite (parameter->getValue()), "every parameter holds a number");

    const auto song = p.patternEngine.getProject();
    require (! song.sections.empty(), "the song has a section");
    require (p.patternEngine.getActiveSectionIndex() < (int) song.sections.size(), "the active section exists");

    // The first write may normalise what an odd block held (a section name read back through
    // the sections reader loses its surrounding blanks); from then on the song is stable.
    const auto roundTrip = [&p]
    {
        juce::MemoryBlock written;
        p.getStateInformation (written);
        require (HostState::readState (p, written.getData(), (int) written.getSize()), "our own state reads back");
        return p.patternEngine.getProject();
    };

    // Most inputs are refused and leave the song as it was: its round trip was checked when
    // it first arrived, and a write and two reads per input cost more than the input itself.
    static SongMode::SectionedProject lastChecked;
    static bool checkedOnce = false;

    if (checkedOnce && song == lastChecked)
        return 0;

    const auto once = roundTrip();
    require (roundTrip() == once, "our own state gives the same song");
    lastChecked = p.patternEngine.getProject();
    checkedOnce = true;
    return 0;
}
