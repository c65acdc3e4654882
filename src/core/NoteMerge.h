#pragma once

#include "core/NoteEvent.h"

/** Sorts a block's events by offset, channel and note, and folds events that share all
    three into one with the highest velocity (and that event's row). In place: no
    allocation. Thread: any; the audio thread runs it on every block. */
void mergeNoteEvents (NoteEventList& events) noexcept;
