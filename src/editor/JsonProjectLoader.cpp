#include "editor/JsonProjectLoader.h"

#include "core/KadroAudioProcessor.h"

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

void JsonProjectLoader::loadPatternFromJson (const Kadro::PatternData& pattern, const juce::String& sectionName)
{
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
}

void JsonProjectLoader::loadChainFromJson (const SongMode::SongChain& chain, const juce::String& sectionName)
{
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
}

void JsonProjectLoader::loadProjectFromJson (const SongMode::SectionedProject& project)
{
    const juce::ScopedValueSetter<bool> quiet (suppressFlag(), true);
    beginJsonLoad();

    auto copy = project;
    sanitizeProject (copy);
    for (auto& section : copy.sections)
        if (section.sequence.empty())
            section.sequence.push_back (makeInitPattern());

    processor.patternEngine.setProject (copy);
    processor.selectedPatternIndex = -1;
    processor.selectedSongSlotIndex = 0;
    setActiveSectionName();
    processor.requestPatternReload();

    call (session.ensureChainNotEmpty);
    call (session.selectChainSlot, 0, true, true, false, false);
    call (session.refreshSectionViews);
    finishJsonLoad();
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
