#include "editor/JsonProjectLoader.h"

#include "core/KadroAudioProcessor.h"
#include "data/PortableProjectValidation.h"
#include "data/SectionsJson.h"

namespace
{
    template <typename Hook, typename... Args>
    void call (const Hook& hook, Args&&... args)
    {
        if (hook)
            hook (std::forward<Args> (args)...);
    }
}

JsonProjectLoader::JsonProjectLoader (KadroAudioProcessor& p, Session s)
    : processor (p), session (std::move (s))
{
}

juce::String JsonProjectLoader::projectJsonText() const
{
    return processor.patternEngine.getProject().toJsonText (false);
}

//==============================================================================
juce::Result JsonProjectLoader::checkActiveSection (std::vector<Kadro::PatternData> chain, const juce::String& sectionName) const
{
    auto project = processor.patternEngine.getProject();

    if (project.sections.empty())
        project.sections.emplace_back();

    const int active = activeSectionIndexOf (project);
    auto& section = project.sections[(size_t) active];

    if (chain.empty())
        chain.push_back (makeInitPattern());

    section.sequence = std::move (chain);
    if (const auto name = sectionName.trim(); name.isNotEmpty())
        section.name = name;
    sanitizeSection (section, active);

    const auto portable = portableProjectToJson (project);
    return validatePortableSection (portable["sections"][active], active + 1);
}

//==============================================================================
void JsonProjectLoader::beginJsonLoad()
{
    // what the grid still holds of an open edit goes into the project before it is replaced
    if (processor.projectDirty)
        call (session.commitGridIfEdited);

    call (session.beginProjectEdit);
}

void JsonProjectLoader::setActiveSectionName()
{
    auto& engine = processor.patternEngine;
    processor.activeSectionName = engine.getSectionName (engine.getActiveSectionIndex());
}

juce::Result JsonProjectLoader::loadPatternFromJson (const Kadro::PatternData& pattern, const juce::String& sectionName)
{
    if (auto check = checkActiveSection ({ pattern }, sectionName); check.failed())
        return check;

    const juce::ScopedValueSetter<bool> quiet (suppressFlag(), true);
    beginJsonLoad();
    call (session.renameActiveSection, sectionName);

    auto& engine = processor.patternEngine;
    engine.loadPattern (pattern);
    processor.selectedPatternIndex = -1;

    const std::vector<Kadro::PatternData> chain { pattern };
    engine.setActiveSectionChain (chain);
    setActiveSectionName();
    processor.selectedSongSlotIndex = 0;

    call (session.showChain, chain, 0);
    call (session.selectChainSlot, 0, true, true, false, false);
    call (session.refreshPatternViews);
    finishJsonLoad();
    return juce::Result::ok();
}

juce::Result JsonProjectLoader::loadChainFromJson (const SongMode::SongChain& chain, const juce::String& sectionName)
{
    if (auto check = checkActiveSection (chain.patterns, sectionName); check.failed())
        return check;

    const juce::ScopedValueSetter<bool> quiet (suppressFlag(), true);
    beginJsonLoad();
    call (session.renameActiveSection, sectionName);

    auto patterns = chain.patterns;
    if (patterns.empty())
        patterns.push_back (makeInitPattern());

    processor.patternEngine.setActiveSectionChain (patterns);
    setActiveSectionName();

    call (session.showChain, patterns, 0);
    call (session.refreshSectionViews);
    processor.selectedSongSlotIndex = 0;
    call (session.selectChainSlot, 0, true, true, false, false);
    finishJsonLoad();
    return juce::Result::ok();
}

juce::Result JsonProjectLoader::loadProjectFromJson (const SongMode::SectionedProject& project)
{
    auto copy = project;
    sanitizeProject (copy);
    for (auto& section : copy.sections)
        if (section.sequence.empty())
            section.sequence.push_back (makeInitPattern());

    if (auto check = validatePortableProject (portableProjectToJson (copy)); check.failed())
        return check;

    const juce::ScopedValueSetter<bool> quiet (suppressFlag(), true);
    beginJsonLoad();

    processor.patternEngine.setProject (copy);
    processor.selectedPatternIndex = -1;
    processor.selectedSongSlotIndex = 0;
    setActiveSectionName();
    processor.requestPatternReload();

    call (session.ensureChainNotEmpty);
    call (session.selectChainSlot, 0, true, true, false, false);
    call (session.refreshSectionViews);
    finishJsonLoad();
    return juce::Result::ok();
}

void JsonProjectLoader::finishJsonLoad()
{
    // The applied document is not an open edit: the slot is loaded again without keeping
    // edits, which ends the edit begun above.
    if (const int slot = processor.selectedSongSlotIndex; slot < 0 || ! session.selectChainSlot)
        call (session.setProjectEdited, false, false);
    else
        session.selectChainSlot (slot, false, false, false, false);

    call (session.pushHistorySnapshot);

    // Not marked saved: no file holds what was applied, so it stays unsaved until saved.
    call (session.refreshUnsavedState);
    call (session.showApplied, "Status: JSON applied");
}
