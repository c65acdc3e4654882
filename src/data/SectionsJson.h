#pragma once

#include <juce_core/juce_core.h>

#include "core/model/SongMode.h"

/*  The song as JSON, in three documents:

    - the portable project: sections with their settings and, per pattern, only its name,
      repeat count, rows and chances. No categories, tags or output routing. Project files
      and the assistant carry it; validatePortableProject checks it strictly.
    - the sections document: the same song with full pattern objects (routing on request).
      The host state stores it; the song JSON overlay shows and pastes it.
    - the sequence document: one section's chain as full pattern objects.

    The writers live here too: SongMode::SectionedProject::toJsonText and
    SongMode::SongChain::toJsonText (declared with the model).

    Every function is pure; any thread may call them (they allocate).
*/

/** The portable project of a song. The active index is written clamped into the section
    list (-1 without sections); feel values as whole percents. Never fails. */
juce::var portableProjectToJson (const SongMode::SectionedProject& project);

/** Reads a sections document or a portable project. On success out is replaced with the
    cleaned-up song (sanitizeProject) and true comes back. On failure error holds exactly
    one message, out is unchanged and false comes back. Each section keeps its first 16
    patterns; the number of sections is not limited here. */
bool parseSectionsJson (SongMode::SectionedProject& out, const juce::String& text, juce::String& error);

/** Reads a sequence document: its first 16 pattern objects replace out's patterns. The same
    failure contract as parseSectionsJson; no clean-up happens. */
bool parseSequenceJson (SongMode::SongChain& out, const juce::String& text, juce::String& error);

/** A missing value gives 0; exactly "loopSection" gives 0 and "advanceSections" gives 1.
    Anything else gives false and leaves out unchanged. */
bool parseSectionPlaybackMode (const juce::var& value, int& out);
