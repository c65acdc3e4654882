#pragma once

#include <functional>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/model/PatternData.h"
#include "core/model/SongMode.h"

class KadroAudioProcessor;

/** The editor's side of the JSON panel: the project as a sections document for the "{}"
    button, and the three ways an applied document replaces part of the song (one pattern
    as the active section's whole chain, a chain for the active section, a whole project).

    An apply is one step: a pending grid edit is written into the project first, the
    change is made, the edit it opened is ended again (Write and Revert have nothing to
    do afterwards) and one undo entry holds the result. It does not count as saved: the
    unsaved-changes test keeps comparing with the last saved or loaded file, so a later
    Load still asks before the applied song is replaced.

    The panel has already read the document. What an apply would put into the project is
    checked as a project file would check it, so that the song can always be saved: a
    refused apply changes nothing and gives the check's reason. What belongs
    to the rest of the editor (edit session, views, status line, section names) it reaches
    through Session, so it runs and is tested without a window.

    Thread: message only.
*/
class JsonProjectLoader
{
public:
    /** What the editor does for the loader. Hooks left empty do nothing. */
    struct Session
    {
        /** The editor's flag; set (scoped) for the whole apply so no view records an edit. */
        bool* suppressEditRecording = nullptr;

        /** An open project edit: the grid's pending state and the knobs into the project. */
        std::function<void()> commitGridIfEdited;
        std::function<void()> beginProjectEdit;
        std::function<bool (int slot, bool updateSectionParameter, bool keepEdits, bool resetHistory, bool keepFill)> selectChainSlot;
        /** edited false ends the project edit. */
        std::function<void (bool edited, bool resetHistory)> setProjectEdited;
        /** The Init pattern into an empty active chain. */
        std::function<void()> ensureChainNotEmpty;
        /** One undo entry of the current state (none while a snapshot is restored). */
        std::function<void()> pushHistorySnapshot;
        /** The unsaved-changes indicator compares again. */
        std::function<void()> refreshUnsavedState;
        /** Gives the active section a new name (blank names do nothing); no edit, no history. */
        std::function<void (const juce::String& name)> renameActiveSection;

        /** The song row's copy of the active chain and its selected slot. */
        std::function<void (const std::vector<Kadro::PatternData>& chain, int slot)> showChain;
        std::function<void()> refreshSectionViews;
        /** Rows rebuilt, Fill synced, grid repainted. */
        std::function<void()> refreshPatternViews;
        /** "Status: JSON applied", held like any command status. */
        std::function<void (const juce::String& text)> showApplied;
    };

    JsonProjectLoader (KadroAudioProcessor& processor, Session session);

    /** The whole project as the sections document, without output routing. */
    juce::String projectJsonText() const;

    /** The active section's chain becomes this one pattern (slot 0); a non-blank section
        name renames the active section. Refused (nothing changes) when the section could
        not be saved. */
    juce::Result loadPatternFromJson (const Kadro::PatternData& pattern, const juce::String& sectionName);
    /** The active section's chain becomes the chain's patterns (one Init pattern when it
        has none); a non-blank section name renames the active section. Refused as above. */
    juce::Result loadChainFromJson (const SongMode::SongChain& chain, const juce::String& sectionName);
    /** The whole project is replaced by a cleaned copy; a section without patterns gets
        one Init pattern. Refused when the copy could not be saved. */
    juce::Result loadProjectFromJson (const SongMode::SectionedProject& project);

private:
    /** The portable check of the active section as it would be with this chain and name;
        the other sections are not this apply's to judge. */
    juce::Result checkActiveSection (std::vector<Kadro::PatternData> chain, const juce::String& sectionName) const;
    /** The steps every apply begins with (edit recording is already off). */
    void beginJsonLoad();
    /** The common end: the edit ends, one history entry, the unsaved test, the status. */
    void finishJsonLoad();
    void setActiveSectionName();

    KadroAudioProcessor& processor;
    Session session;
    bool ownSuppressFlag = false;

    bool& suppressFlag() noexcept   { return session.suppressEditRecording != nullptr ? *session.suppressEditRecording : ownSuppressFlag; }
};
