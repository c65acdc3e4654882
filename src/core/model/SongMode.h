#pragma once

#include <vector>

#include <juce_core/juce_core.h>

#include "core/model/PatternData.h"

namespace SongMode
{

/** The most sections a song holds. The editor, the assistant, project files, the JSON
    panel and the host state all keep 1..maxSections. */
inline constexpr int maxSections = 32;

/** One section of the song: a chain of patterns with its speed and feel.

    Thread: any (plain value; copying allocates).
*/
struct Section
{
    juce::String name = "Section 1";
    int speedIndex = 2;                           // index into SpeedTable, 0..4
    float humanize = 0.0f;                        // 0..1
    float drift = 0.0f;                           // 0..1
    float chaos = 0.0f;                           // 0..1
    std::vector<Kadro::PatternData> sequence;     // the chain, played in order (1..16 once validated)
    int repeatCount = 1;                          // how often the whole chain repeats, 1..8

    bool operator== (const Section&) const = default;
};

/** The whole song. Document checks and the editor keep 1..maxSections sections;
    sanitizeProject guarantees at least one.

    Thread: any (plain value; copying allocates).
*/
struct SectionedProject
{
    enum PlaybackMode : int { loopSection = 0, advanceSections = 1 };

    std::vector<Section> sections;
    int activeSectionIndex = 0;
    int sectionPlaybackMode = loopSection;   // anything but advanceSections reads as loopSection

    /** The sections document, multi-line; the active index as stored. Never fails. */
    juce::String toJsonText (bool includeRouting) const;

    bool operator== (const SectionedProject&) const = default;
};

/** One section's chain on its own, as the sequence document carries it. */
struct SongChain
{
    std::vector<Kadro::PatternData> patterns;

    /** The sequence document, multi-line. Never fails. */
    juce::String toJsonText (bool includeRouting) const;

    bool operator== (const SongChain&) const = default;
};

} // namespace SongMode

/** The canonical clean-up, in place: a default section when there is none, the active index
    inside the list, and every section cleaned with sanitizeSection. Lists are not cut. */
void sanitizeProject (SongMode::SectionedProject& project);

/** Cleans one section at its position: a first section named "Init" becomes "Section 1";
    repeat counts (its own and its patterns') 1..8, speed 0..4, humanize, drift and chaos
    0..1 with a value that is not finite taken as 0. */
void sanitizeSection (SongMode::Section& section, int index);

/** The section the editor shows: null without sections, the first for a negative index,
    else the one at the index limited to the last. */
const SongMode::Section* activeSectionOf (const SongMode::SectionedProject& project);
SongMode::Section* activeSectionOf (SongMode::SectionedProject& project);

/** -1 without sections, else the active index limited to 0..count - 1. */
int activeSectionIndexOf (const SongMode::SectionedProject& project);

/** The dirty check: true when the two projects count as the same to the user. Feel values
    compare as whole percents; categories, tags and routing are not compared. */
bool projectsMatch (const SongMode::SectionedProject& a, const SongMode::SectionedProject& b);
