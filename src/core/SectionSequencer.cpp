#include "core/SectionSequencer.h"

#include <algorithm>
#include <cmath>

#include "core/PatternEngine.h"
#include "core/SectionParameter.h"
#include "core/SpeedTable.h"

SectionSequencer::Result SectionSequencer::step (PatternEngine& edited, PatternEngine& playback,
                                                 const SectionParameter* parameter, double ppq,
                                                 double blockBeats, double lastBeat, Feel& feel)
{
    Result result;
    result.renderer = &edited;

    // before anything reads the edited engine, so the edit that asked is the one loaded
    takeReloadRequest();

    if (parameter == nullptr)
    {
        forgetPlayingPattern();
        return result;
    }

    const int count = std::max (1, edited.getSectionCount());
    const int index = parameter->getIndex();
    const bool autoAdvance = index >= count;
    const bool jump = lastBeat >= 0.0 && std::abs (ppq - lastBeat) > std::max (2.0 * blockBeats, 0.25);

    SongPosition song;
    bool followsSong = false;

    if (autoAdvance)
    {
        song = edited.locateSongPosition (ppq);
        followsSong = song.sectionIndex >= 0;
    }

    if (followsSong)
    {
        cursor = { std::clamp (song.sectionIndex, 0, count - 1), -1, true };
        sectionStartBeat = song.sectionStartBeat;
        lastSectionParameterIndex = index;
        queuedSection.store (-1, std::memory_order_relaxed);
        queuedAdvance.store (-1, std::memory_order_relaxed);
    }
    else
    {
        if (playingSection.load (std::memory_order_relaxed) < 0 || jump)
        {
            cursor.reset (autoAdvance ? edited.getActiveSectionIndex() : index, count, autoAdvance);
            sectionStartBeat = ppq;
            lastSectionParameterIndex = index;
            queuedSection.store (-1, std::memory_order_relaxed);
        }
        else
        {
            if (const int advance = queuedAdvance.exchange (-1); advance >= 0)
            {
                cursor.advance = advance != 0;
                lastSectionParameterIndex = index;
            }

            if (const int queued = queuedSection.exchange (-1); queued >= 0)
            {
                // a parameter move in the same block is absorbed: the switch waits for the pass to end
                cursor.pendingSection = std::min (queued, count - 1);
                lastSectionParameterIndex = index;
            }
            else if (index == lastSectionParameterIndex)
            {
            }
            else if (autoAdvance)
            {
                cursor.advance = true;
                lastSectionParameterIndex = index;
            }
            else
            {
                cursor = { std::clamp (index, 0, count - 1), -1, false };
                sectionStartBeat = ppq;
                lastSectionParameterIndex = index;
            }
        }

        catchUp (edited, ppq, count);
    }

    if (cursor.advance)
    {
        int speedIndex = defaultSpeedIndex;
        float humanize = 0.0f, drift = 0.0f, chaos = 0.0f;

        if (edited.getSectionSettings (cursor.section, speedIndex, humanize, drift, chaos))
        {
            feel.speedMultiplier = SpeedTable[(size_t) std::clamp (speedIndex, 0, 4)].multiplier;
            feel.humanize = humanize;
            feel.drift = drift;
            feel.chaos = chaos;
        }
    }

    if (edited.getSectionPatternCount (cursor.section) <= 0)
    {
        forgetPlayingPattern();
        return result;
    }

    const double beat = followsSong ? song.beatInSection : ppq - sectionStartBeat;
    const auto where = edited.locateInSection (cursor.section, beat);

    // the editor may have emptied or removed the section since it was counted above
    if (where.patternIndex < 0)
    {
        forgetPlayingPattern();
        return result;
    }

    if (cursor.section != playingSection.load (std::memory_order_relaxed)
        || where.patternIndex != playingPattern.load (std::memory_order_relaxed))
    {
        if (! loadPattern (edited, playback, cursor.section, where.patternIndex))
            return result;
    }

    // kit and octave edits reach a pattern that is already playing
    playback.setOctaveOffset (edited.getOctaveOffset());
    playback.followRowChannels (edited.getRowChannelArray());

    result.renderer = &playback;
    result.hasPosition = true;
    result.position.section = cursor.section;
    result.position.pattern = where.patternIndex;
    result.position.beatInPattern = where.beatInPattern;
    result.position.patternLengthBeats = where.patternLengthBeats;
    result.position.beatInSection = where.beatInSection;
    result.position.sectionLengthBeats = where.sectionLengthBeats;
    return result;
}

void SectionSequencer::takeReloadRequest() noexcept
{
    const int request = reloadRequest.exchange (0, std::memory_order_acquire);

    if ((request & restartCursor) != 0)
        forgetPlayingPattern();
    else if ((request & reloadPattern) != 0)
        playingPattern.store (-1, std::memory_order_relaxed);
}

void SectionSequencer::catchUp (const PatternEngine& edited, double ppq, int sectionCount)
{
    // A host may hand over blocks far longer than a section, or a position far from where
    // the pass began: whole passes and whole song cycles are skipped arithmetically, and the
    // walk is capped so that beats too large to add a section length to still end.
    const int maxSteps = 2 * sectionCount + 4;

    for (int steps = 0; cursor.section >= 0; ++steps)
    {
        const double length = edited.getSectionLengthBeats (cursor.section);

        if (! (length > 0.0) || sectionStartBeat + length > ppq)
            break;

        if (steps >= maxSteps)
        {
            sectionStartBeat = ppq;
            break;
        }

        sectionStartBeat += length;

        if (cursor.pendingSection >= 0)
        {
            cursor.section = std::min (cursor.pendingSection, sectionCount - 1);
            cursor.pendingSection = -1;
        }
        else if (cursor.advance)
        {
            cursor.section = (std::min (cursor.section, sectionCount - 1) + 1) % sectionCount;

            if (steps == sectionCount)
            {
                double cycle = 0.0;
                for (int s = 0; s < sectionCount; ++s)
                    cycle += edited.getSectionLengthBeats (s);

                if (cycle > 0.0)
                    sectionStartBeat += std::floor ((ppq - sectionStartBeat) / cycle) * cycle;
            }
        }
        else
        {
            sectionStartBeat += std::floor ((ppq - sectionStartBeat) / length) * length;
        }
    }
}

bool SectionSequencer::loadPattern (const PatternEngine& edited, PatternEngine& playback, int section, int pattern)
{
    Kadro::PatternData data;

    if (! edited.getSectionPattern (section, pattern, data))
        return false;

    playback.activateProfile (edited.getActiveProfileId());
    playback.setOctaveOffset (edited.getOctaveOffset());

    for (int row = 0; row < numInstrumentRows; ++row)
        playback.setRowChannel (row, edited.getRowChannel (row));

    playback.loadPattern (data);

    if (data.note_layers.empty() && data.note_mappings.empty())
        playback.applyVariantSelection (edited.getVariantSelection(), edited.getRowCandidateNotes());

    if (data.clock_divisions.empty())
        playback.clearClockDivisions ({});

    playingSection.store (section, std::memory_order_relaxed);
    playingPattern.store (pattern, std::memory_order_relaxed);
    return true;
}
