#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/model/InstrumentRow.h"
#include "core/model/SongMode.h"
#include "core/model/StepRow.h"

/** One pattern of a song in the form the audio thread plays it: the rows already parsed
    from their notation, and the notes the pattern asks its rows to play.

    Fixed size: the audio thread copies one into its playing slot without allocating.

    Thread: any (plain value).
*/
struct PreparedPattern
{
    std::array<StepRow, numInstrumentRows> rows {};
    uint8_t presentRows = 0;     // bit r: the pattern has row r
    uint8_t rowsWithHits = 0;    // bit r: row r has a hit within its length

    /** True when the pattern names notes for any row (layers or mappings): its rows then
        play those notes, or the kit's defaults. False: it plays the edited selection. */
    bool namesNotes = false;
    uint8_t rowsWithNotes = 0;   // bit r: the pattern names notes for row r
    std::array<std::bitset<128>, numInstrumentRows> namedNotes {};

    bool operator== (const PreparedPattern&) const = default;

    static PreparedPattern from (const Kadro::PatternData& pattern);
};

/** Every pattern of a project, prepared, indexed like the project's sections and chains.

    Built on the message thread whenever the project is replaced, so that loading the next
    pattern of a chain or section on the audio thread is a copy, never a parse or an
    allocation. Immutable once built.
*/
struct PreparedSong
{
    std::vector<std::vector<PreparedPattern>> sections;
    std::vector<double> sectionLengths;   // sectionLengthInBeats of each section

    /** Prepares every pattern of project. Patterns equal to one of previous's (by their
        rows and notes) are copied rather than parsed again; previousProject is the
        project previous was built from. */
    static std::shared_ptr<const PreparedSong> build (const SongMode::SectionedProject& project,
                                                      const SongMode::SectionedProject* previousProject = nullptr,
                                                      const PreparedSong* previous = nullptr);

    /** Null for a pair out of range. */
    const PreparedPattern* find (int section, int pattern) const noexcept;
};
