#pragma once

#include <atomic>

#include "core/PlaySnapshots.h"
#include "core/PlayingPattern.h"
#include "core/SectionCursor.h"
#include "core/model/SongMode.h"

class PatternEngine;
class SectionParameter;

/** Decides, block by block, which section and which pattern of it play, loads that
    pattern into its playing slot, and says where the block stands in it.

    On a section step of the "Section" parameter the section loops, or switches to a queued
    section or advances at the end of a whole pass; on "Auto-Advance" the section follows
    the host position, with the song laid out from beat 0 and repeating.

    Thread: step runs on the audio thread and owns the cursor. queueSection, queueAdvance
    and the reload requests are the message thread's, taken by atomic exchange at the start
    of step. The playing pair is published for the editor; only the audio thread writes it,
    so a request can never be lost to the audio thread's own store.

    A block reads the edited engine's project once, under its lock. Loading a pattern copies
    its prepared form (parsed on the message thread when the project changed) and looks its
    notes up in the kit: nothing is parsed or allocated here.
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
        const PlayingPattern* playing = nullptr;   // renders the block; null: the edited engine's live pattern
        bool hasPosition = false;                  // position is filled and to be published
        PlayheadSnapshot position;                 // section .. sectionLengthBeats
    };

    /** One playing block (or part of one) at song beat ppq; jump: the host jumped here, so a
        chosen section starts again (HostPositionReader decides). */
    Result step (const PatternEngine& edited, const SectionParameter* parameter, double ppq, bool jump, Feel& feel);

    /** Any thread: the next playing block loads its pattern again from the edited engine,
        the cursor keeps its place (an edit of the playing pattern is heard at once). */
    void requestPatternReload() noexcept     { reloadRequest.fetch_or (reloadPattern, std::memory_order_release); }
    /** Any thread: the next playing block restarts the cursor and loads its pattern again
        (a song replaced as a whole). */
    void requestRestart() noexcept           { reloadRequest.fetch_or (restartCursor, std::memory_order_release); }

    /** Audio thread (or before playback starts): forgets the playing pair at once. */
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
    enum : int { reloadPattern = 1, restartCursor = 2 };
    std::atomic<int> reloadRequest { 0 };

    // audio thread only: the pattern the playing pair names, and the edited engine's output
    // revision its notes were looked up at (0: not yet)
    PlayingPattern playing;
    uint64_t outputRevision = 0;

    enum class Step { none, playing, loaded };

    void takeReloadRequest() noexcept;
    Step stepInSong (const SongMode::SectionedProject& project, const PreparedSong& preparedSong, int index,
                     double ppq, bool jump, Feel& feel, Result& result) noexcept;
    void catchUp (const PreparedSong& song, double ppq, int sectionCount) noexcept;
};
