#include "core/SectionSequencer.h"

#include <algorithm>
#include <cmath>

#include "core/PatternEngine.h"
#include "core/SectionParameter.h"
#include "core/SectionTiming.h"
#include "core/SpeedTable.h"

namespace
{
    // The edited engine's answers about sections, read from the one snapshot a block sees.

    const SongMode::Section* sectionAt (const SongMode::SectionedProject& project, int index) noexcept
    {
        return (size_t) (unsigned) index < project.sections.size() ? &project.sections[(size_t) index] : nullptr;
    }

    int sectionCountOf (const SongMode::SectionedProject& project) noexcept
    {
        return std::max (1, (int) project.sections.size());
    }

    int activeSectionIndexIn (const SongMode::SectionedProject& project) noexcept
    {
        if (project.sections.empty() || project.activeSectionIndex < 0)
            return 0;

        return std::min (project.activeSectionIndex, (int) project.sections.size() - 1);
    }

    /** 4 beats for a section that is not there. */
    double sectionLengthOf (const PreparedSong& song, int index) noexcept
    {
        return (size_t) (unsigned) index < song.sectionLengths.size() ? song.sectionLengths[(size_t) index] : 4.0;
    }

    float clampUnit (float value) noexcept
    {
        return std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
    }
}

SectionSequencer::Result SectionSequencer::step (const PatternEngine& edited, const SectionParameter* parameter,
                                                 double ppq, bool jump, Feel& feel)
{
    Result result;

    // before anything reads the edited engine, so the edit that asked is the one loaded
    takeReloadRequest();

    if (parameter == nullptr)
    {
        forgetPlayingPattern();
        return result;
    }

    // The parameter's index asks the engine for its section count: never under readSong's lock.
    const int index = parameter->getIndex();
    Step outcome = Step::none;
    edited.readSong ([&] (const SongMode::SectionedProject& project, const PreparedSong& preparedSong)
    {
        outcome = stepInSong (project, preparedSong, index, ppq, jump, feel, result);
    });

    if (outcome == Step::none)
        return result;

    // kit, selection, channel and octave edits reach a pattern that is already playing
    if (const auto revision = edited.getOutputRevision(); outcome == Step::loaded || revision != outputRevision)
    {
        outputRevision = revision;
        edited.resolveRowOutputs (playing.pattern, playing.outputs);
    }

    playing.setOctave (edited.getOctaveOffset());
    result.playing = &playing;
    return result;
}

SectionSequencer::Step SectionSequencer::stepInSong (const SongMode::SectionedProject& project, const PreparedSong& preparedSong,
                                                     int index, double ppq, bool jump, Feel& feel,
                                                     Result& result) noexcept
{
    const int count = sectionCountOf (project);
    const bool autoAdvance = index >= count;

    SongPosition song;
    bool followsSong = false;

    if (autoAdvance)
    {
        song = songPositionFromLengths (preparedSong.sectionLengths, ppq);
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
            cursor.reset (autoAdvance ? activeSectionIndexIn (project) : index, count, autoAdvance);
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

        catchUp (preparedSong, ppq, count);
    }

    if (cursor.advance)
    {
        if (const auto* section = sectionAt (project, cursor.section))
        {
            feel.speedMultiplier = SpeedTable[(size_t) std::clamp (section->speedIndex, 0, 4)].multiplier;
            feel.humanize = clampUnit (section->humanize);
            feel.drift = clampUnit (section->drift);
            feel.chaos = clampUnit (section->chaos);
        }
    }

    const auto* section = sectionAt (project, cursor.section);

    if (section == nullptr || section->sequence.empty())
    {
        forgetPlayingPattern();
        return Step::none;
    }

    const double beat = followsSong ? song.beatInSection : ppq - sectionStartBeat;
    const auto where = sectionPositionAt (*section, beat);

    if (where.patternIndex < 0)
    {
        forgetPlayingPattern();
        return Step::none;
    }

    auto outcome = Step::playing;

    if (cursor.section != playingSection.load (std::memory_order_relaxed)
        || where.patternIndex != playingPattern.load (std::memory_order_relaxed))
    {
        const auto* next = preparedSong.find (cursor.section, where.patternIndex);

        if (next == nullptr)
            return Step::none;

        playing.pattern = *next;
        playingSection.store (cursor.section, std::memory_order_relaxed);
        playingPattern.store (where.patternIndex, std::memory_order_relaxed);
        outcome = Step::loaded;
    }

    result.hasPosition = true;
    result.position.section = cursor.section;
    result.position.pattern = where.patternIndex;
    result.position.beatInPattern = where.beatInPattern;
    result.position.patternLengthBeats = where.patternLengthBeats;
    result.position.beatInSection = where.beatInSection;
    result.position.sectionLengthBeats = where.sectionLengthBeats;
    return outcome;
}

void SectionSequencer::takeReloadRequest() noexcept
{
    const int request = reloadRequest.exchange (0, std::memory_order_acquire);

    if ((request & restartCursor) != 0)
        forgetPlayingPattern();
    else if ((request & reloadPattern) != 0)
        playingPattern.store (-1, std::memory_order_relaxed);
}

void SectionSequencer::catchUp (const PreparedSong& song, double ppq, int sectionCount) noexcept
{
    // A host may hand over blocks far longer than a section, or a position far from where
    // the pass began: whole passes and whole song cycles are skipped arithmetically, and the
    // walk is capped so that beats too large to add a section length to still end.
    const int maxSteps = 2 * sectionCount + 4;

    for (int steps = 0; cursor.section >= 0; ++steps)
    {
        const double length = sectionLengthOf (song, cursor.section);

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
                    cycle += sectionLengthOf (song, s);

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
