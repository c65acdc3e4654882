#pragma once

#include <atomic>

#include "core/PlaySnapshots.h"
#include "core/SectionCursor.h"

class PatternEngine;
class SectionParameter;

/** Decides, block by block, which section and which pattern of it play, loads that
    pattern into the playback engine, and says where the block stands in it.

    On a section step of the "Section" parameter the section loops, or switches to a queued
    section or advances at the end of a whole pass; on "Auto-Advance" the section follows
    the host position, with the song laid out from beat 0 and repeating.

    Thread: step runs on the audio thread and owns the cursor. queueSection and
    queueAdvance are the message thread's requests, taken by atomic exchange. The playing
    pair is read by the editor, which may also write -1 to force a reload.
*/
class SectionSequencer
{
public:
    /** The parameter values a block starts with; the playing section may replace them. */
    struct Feel
    {
        double speedMultiplier = 1.0;
        float humanize = 0.0f, drift = 0.0f, chaos = 0.0f;
    };

    struct Result
    {
        const PatternEngine* renderer = nullptr;   // the engine that renders the block
        bool hasPosition = false;                  // position is filled and to be published
        PlayheadSnapshot position;                 // section .. sectionLengthBeats
    };

    /** One playing block at host beat ppq lasting blockBeats; lastBeat is -1 after a stop. */
    Result step (PatternEngine& edited, PatternEngine& playback, const SectionParameter* parameter,
                 double ppq, double blockBeats, double lastBeat, Feel& feel);

    /** Makes the next playing block restart the cursor and load its pattern again. */
    void forgetPlayingPattern() noexcept
    {
        playingSection.store (-1, std::memory_order_relaxed);
        playingPattern.store (-1, std::memory_order_relaxed);
    }

    // message thread requests; -1 none
    std::atomic<int> queuedSection { -1 };
    std::atomic<int> queuedAdvance { -1 };     // 0 loop, 1 advance

    // the pair whose pattern the playback engine holds; -1 none
    std::atomic<int> playingSection { -1 };
    std::atomic<int> playingPattern { -1 };

    // audio thread only
    SectionCursor cursor;
    int lastSectionParameterIndex = -1;
    double sectionStartBeat = 0.0;

private:
    void catchUp (const PatternEngine& edited, double ppq, int sectionCount);
    bool loadPattern (const PatternEngine& edited, PatternEngine& playback, int section, int pattern);
};
