/*
 * Reads a portable project into a song and installs it in the engine. Preparation works on its own
 * copy and reports failure in the result, so the engine is touched only by the install step. The
 * routing has to be captured with EngineRouting::of before installing, since it is written back at
 * the end.
 */
#include "core/PortableProjectApply.h"

#include "core/PatternEngine.h"
#include "data/PortableProjectValidation.h"
#include "kit/platform/SafeJson.h"
#include "data/SectionsJson.h"

PreparedPortableProject prepareOwnPortableProject (const juce::var& portableProject)
{
    PreparedPortableProject prepared;

    juce::String error;
    if (! parseSectionsJson (prepared.project, SafeJson::toJsonText (portableProject, true, 15), error))
    {
        prepared.result = juce::Result::fail (error);
        return prepared;
    }

    for (auto& section : prepared.project.sections)
    {
        for (auto& pattern : section.sequence)
        {
            pattern.note_layers.clear();
            pattern.note_mappings.clear();
            pattern.clock_divisions.clear();
        }
    }

    // Runs after the routing fields are cleared; the active index is then taken from the sanitized
    // sections, the ones that get installed.
    sanitizeProject (prepared.project);
    prepared.activeSectionIndex = activeSectionIndexOf (prepared.project);
    return prepared;
}

PreparedPortableProject preparePortableProject (const juce::var& portableProject)
{
    if (auto checked = validatePortableProject (portableProject); checked.failed())
    {
        // A refusal carries the check's result and an empty song.
        PreparedPortableProject refused;
        refused.result = checked;
        return refused;
    }

    auto prepared = prepareOwnPortableProject (portableProject);
    // The check reads the same text, so a passing project always reads.
    jassert (prepared.result.wasOk());
    return prepared;
}

EngineRouting EngineRouting::of (const PatternEngine& engine)
{
    // The values are matched by position, so their order must follow the fields of EngineRouting.
    return { engine.getActiveProfileId(), engine.getOctaveOffset(), engine.getVariantSelection(), engine.getRowChannels() };
}

void installPortableProject (PatternEngine& engine, const PreparedPortableProject& prepared, const EngineRouting& routing)
{
    // The empty test matters because activeSection() indexes the sections without a check.
    if (prepared.result.failed() || prepared.project.sections.empty())
        return;

    engine.setProject (prepared.project);

    // An active section with an empty chain loads no pattern.
    if (const auto& chain = prepared.activeSection().sequence; ! chain.empty())
        engine.loadPattern (chain.front());

    // Routing goes in last, so it overrides whatever the project and pattern loads set.
    engine.activateProfile (routing.kitId);
    engine.setOctaveOffset (routing.octaveOffset);
    engine.setVariantSelection (routing.variants);
    engine.setRowChannels (routing.rowChannels);
    engine.clearClockDivisions ({});
}
