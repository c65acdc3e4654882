#pragma once

#include <map>

#include <juce_core/juce_core.h>

#include "core/model/SongMode.h"
#include "core/model/VariantSelection.h"

class PatternEngine;

/*  Installing a portable project (from a project file or the assistant) into the edited
    engine, split around the processor's own steps. The processor's apply runs:

        auto prepared = preparePortableProject (json);          // check and read
        if (prepared.result.failed()) return prepared.result;   // nothing has changed
        const auto routing = EngineRouting::of (patternEngine);  // kit, octave, variants, channels
        patternEngine.setChaoticFill (false);
        clearNoteOverrides();                                    // both engines
        ... move the host parameters to prepared.activeSection() ...
        installPortableProject (patternEngine, prepared, routing);
        ... selections, dirty state, playing positions, projectChangeCounter ...

    A portable project never carries routing, and the routing in force before the call is
    put back after the project is installed, so the kit setup never changes on this path.

    Thread: message thread (engine calls take the engine's lock one by one).
*/

/** A portable project that passed the strict check, read into a song: routing fields of
    every pattern cleared, cleaned up (sanitizeProject). */
struct PreparedPortableProject
{
    juce::Result result = juce::Result::ok();
    SongMode::SectionedProject project;     // meaningful only when result.wasOk()
    int activeSectionIndex = 0;             // clamped into the sections

    const SongMode::Section& activeSection() const   { return project.sections[(size_t) activeSectionIndex]; }
};

/** validatePortableProject, then the project read by parseSectionsJson. On failure the
    result holds the check's message. */
PreparedPortableProject preparePortableProject (const juce::var& portableProject);

/** A portable project that Kadro wrote from its own song (portableProjectToJson), put back
    as it was: read by parseSectionsJson alone, as the host state is, without the strict
    check, so a song that the editor or a stored state let through comes back whole. Never
    for a project from outside. On failure the result holds the reader's message. */
PreparedPortableProject prepareOwnPortableProject (const juce::var& portableProject);

/** What of an engine belongs to the kit and the output, not to the song. */
struct EngineRouting
{
    juce::String kitId;
    int octaveOffset = 0;                   // -4..4
    VariantSelection variants;
    std::map<int, int> rowChannels;         // row -> 1..16

    static EngineRouting of (const PatternEngine& engine);
};

/** Installs a prepared project: the song, the active section's first pattern as the live
    pattern, then the remembered kit, octave, variants and channels; no clock divisions.
    Does nothing when prepared.result failed. */
void installPortableProject (PatternEngine& engine, const PreparedPortableProject& prepared, const EngineRouting& routing);
