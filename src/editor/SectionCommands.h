#pragma once

#include <cstdint>
#include <functional>

#include <juce_core/juce_core.h>

#include "data/PortableProjectValidation.h"
#include "editor/ChainCommands.h"

class KadroAudioProcessor;

/** The editor's operations on the song's sections: choosing the section to edit (queued
    to play next while the host plays in loop mode), the Auto-Advance switch, duplicating,
    moving, renaming and deleting sections, and their repeat counts.

    Each command takes a copy of the project, changes it and installs it whole, then sets
    the processor's selection and refreshes the views. Every change except choosing a
    section, renameActiveSection and the playback mode opens a project edit, so Write and
    Revert cover it. Moving, renaming, deleting and repeat counts are undo steps; choosing
    and duplicating restart the undo history at the new state.

    What belongs to the rest of the editor (edit session, chain slots, status line,
    dialogs) it reaches through Session, so it runs and is tested without a window.

    Thread: message only.
*/
class SectionCommands
{
public:
    /** plain keeps the status line's colour; limit is the peach of a refused request. */
    enum class StatusKind { plain, limit };

    /** What the editor does for the commands. Hooks left empty do nothing. */
    struct Session
    {
        /** Set while an undo snapshot is restored: no history is pushed then. */
        const bool* restoringSnapshot = nullptr;

        std::function<void()> commitGridIfEdited;
        std::function<void()> beginProjectEdit;
        std::function<void()> refreshProjectEditState;
        std::function<void()> pushHistorySnapshot;

        /** The chain slot steps: (slot, updateSectionParameter, keepEdits, resetHistory, keepFill). */
        std::function<void (int, bool, bool, bool, bool)> selectChainSlot;
        std::function<void()> ensureChainNotEmpty;
        std::function<void()> updateModifiedMarkers;
        /** The slot references are keyed by section index: commands that shift sections drop them. */
        std::function<void()> clearPendingSlotEdits;
        std::function<void()> refreshSectionViews;

        std::function<void (const juce::String& text, StatusKind kind)> showStatus;
        /** A question with one confirming button; confirmed runs when it is pressed. */
        std::function<void (const juce::String& title, const juce::String& message, const juce::String& confirmButton,
                            std::function<void()> confirmed)> askToConfirm;
        /** The name dialog: title, confirm button, field label, current name, and the rule a
            name must keep to be taken (a refused name is answered in the dialog). */
        std::function<void (const juce::String& title, const juce::String& confirmButton, const juce::String& label,
                            const juce::String& currentName, std::function<void (const juce::String&)> entered,
                            std::function<NameRule (const juce::String&)> check)> askForName;
    };

    /** More cannot be saved or exported; the add command keeps the same limit. */
    static constexpr int maxSections = ChainCommands::maxSections;

    SectionCommands (KadroAudioProcessor& processor, Session session);

    //==============================================================================
    // Choosing and playing

    /** Makes section the one the editor edits; while the host plays in loop mode it is
        queued to play after the current pass. An invalid index does nothing. */
    void editSection (int section, bool updateSectionParameter);
    /** A tile click: editSection, then the pick is published to the other instances. */
    void selectSectionFromStrip (int section);
    /** The Auto-Advance switch: the playback mode, published to the other instances. */
    void setAutoAdvance (bool on);

    //==============================================================================
    // Changing sections

    /** A copy of section (name, settings, chain, repeats) after it, made active. */
    void duplicateSection (int section);
    /** to is an insert position 0..count (a tile dropped between two others). */
    void moveSection (int from, int to);
    void showRenameSectionDialog (int section);
    /** The trimmed name; one the project cannot hold there (sectionNameRule) changes nothing. */
    void renameSection (int section, const juce::String& name);
    /** The project loaders' rename: no edit is opened and no undo step recorded. */
    void renameActiveSection (const juce::String& name);
    /** Asks first; the answer deletes only the section it named, in the song it was asked
        about (an undo or an assistant edit meanwhile makes it do nothing). */
    void confirmDeleteSection (int section);
    /** The last section is never deleted. */
    void deleteSection (int section);
    void setSectionRepeat (int section, int count);

private:
    void status (const juce::String& text, StatusKind kind);
    void pushHistorySnapshot();
    void selectFirstSlotOfActive (bool keepEdits, bool resetHistory);
    void setActiveSectionName();
    void refreshViews();
    void queuedStatus (int section);

    KadroAudioProcessor& processor;
    Session session;
};
