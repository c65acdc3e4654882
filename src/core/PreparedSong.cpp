/*
 * Turns a project's patterns into values that can be copied without parsing, and looks them up by
 * section and position. PreparedSong::build walks the sections in order and, for each pattern of a
 * chain, either copies the result held at the same place of the previous song or calls
 * PreparedPattern::from. That call parses the rows first, then collects the notes the pattern
 * names. PreparedSong::find returns a pointer into the built vectors, valid only as long as the
 * song is.
 */
#include "core/PreparedSong.h"

#include <algorithm>

#include "core/SectionTiming.h"
#include "core/model/StepRowNotation.h"

namespace
{
    // Decides whether a prepared pattern can be reused. Members left out, such as repeatCount, may
    // differ without a new parse; a member that starts to affect the prepared form must be
    // compared here too, or edits to it would keep the old result.
    bool playsAlike (const Kadro::PatternData& a, const Kadro::PatternData& b)
    {
        return a.instruments == b.instruments && a.probabilities == b.probabilities
            && a.note_layers == b.note_layers && a.note_mappings == b.note_mappings;
    }

    void nameNote (PreparedPattern& prepared, int row, int note) noexcept
    {
        // a note outside MIDI's range matches no variant
        if (note >= 0 && note < 128)
            prepared.namedNotes[(size_t) row].set ((size_t) note);
    }
}

PreparedPattern PreparedPattern::from (const Kadro::PatternData& pattern)
{
    PreparedPattern prepared;

    // Rows outside the six have no notes to play, so they are left out.
    for (const auto& entry : pattern.instruments)
    {
        const int row = entry.first;

        if (! isInstrumentRow (row))
            continue;

        auto& steps = prepared.rows[(size_t) row];
        steps = stepRowFromPattern (pattern, row);
        prepared.presentRows |= (uint8_t) (1u << row);

        // The length becomes an iterator offset, so it is clamped first. A hit stored beyond it
        // does not set the row's bit.
        const int used = std::clamp (steps.length, 0, maxStepsPerRow);
        if (std::any_of (steps.velocity.begin(), steps.velocity.begin() + used, [] (int v) { return v > 0; }))
            prepared.rowsWithHits |= (uint8_t) (1u << row);
    }

    // Layers win over a row's single mapping, as when the pattern is loaded for editing.
    prepared.namesNotes = ! pattern.note_layers.empty() || ! pattern.note_mappings.empty();

    for (const auto& [row, notes] : pattern.note_layers)
    {
        if (! isInstrumentRow (row))
            continue;

        // Set before the notes are checked: a row whose list is empty or holds only notes outside
        // 0..127 still counts as naming notes, with an empty set.
        prepared.rowsWithNotes |= (uint8_t) (1u << row);
        for (const int note : notes)
            nameNote (prepared, row, note);
    }

    for (const auto& [row, note] : pattern.note_mappings)
    {
        // The test is for the key, so even an empty layer list shuts out the row's mapping.
        if (! isInstrumentRow (row) || pattern.note_layers.count (row) != 0)
            continue;

        prepared.rowsWithNotes |= (uint8_t) (1u << row);
        nameNote (prepared, row, note);
    }

    return prepared;
}

std::shared_ptr<const PreparedSong> PreparedSong::build (const SongMode::SectionedProject& project,
                                                         const SongMode::SectionedProject* previousProject,
                                                         const PreparedSong* previous)
{
    auto song = std::make_shared<PreparedSong>();
    song->sections.resize (project.sections.size());
    song->sectionLengths.reserve (project.sections.size());

    for (const auto& section : project.sections)
        song->sectionLengths.push_back (sectionLengthInBeats (section));

    // The loop checks s against previousProject only, so equal section counts are what keep
    // previous->sections[s] in range.
    const bool canReuse = previousProject != nullptr && previous != nullptr
                          && previous->sections.size() == previousProject->sections.size();

    for (size_t s = 0; s < project.sections.size(); ++s)
    {
        const auto& chain = project.sections[s].sequence;
        auto& prepared = song->sections[s];
        prepared.reserve (chain.size());

        for (size_t p = 0; p < chain.size(); ++p)
        {
            // An edit changes one pattern: the others are taken from the same place of the
            // previous song instead of being parsed again.
            if (canReuse && s < previousProject->sections.size())
            {
                const auto& oldChain = previousProject->sections[s].sequence;

                // Matching goes by position: when chain A, B becomes X, A, B, the new A is
                // compared with the old B and parsed again unless the two play alike.
                if (p < oldChain.size() && p < previous->sections[s].size() && playsAlike (chain[p], oldChain[p]))
                {
                    prepared.push_back (previous->sections[s][p]);
                    continue;
                }
            }

            prepared.push_back (PreparedPattern::from (chain[p]));
        }
    }

    return song;
}

const PreparedPattern* PreparedSong::find (int section, int pattern) const noexcept
{
    // The unsigned cast lets one comparison refuse both ends: -1 becomes 4294967295, beyond the
    // size.
    if ((size_t) (unsigned) section >= sections.size())
        return nullptr;

    const auto& chain = sections[(size_t) section];
    return (size_t) (unsigned) pattern < chain.size() ? &chain[(size_t) pattern] : nullptr;
}
