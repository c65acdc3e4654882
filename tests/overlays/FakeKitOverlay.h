/*
 * Puts the real overlay in a desktop window and answers its hooks from plain members, so a test
 * steers it by setting those members and judges it by the calls they recorded. Usually a test
 * constructs the struct, calls edit() to reach the kit editor, then clicks or plays a note and
 * reads the draft or the recorded lists. The hooks keep a pointer to this object; its declared
 * destructor and unique_ptr members rule out copies and moves, so the pointer stays valid.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "core/model/InstrumentRow.h"
#include "core/NoteCapture.h"
#include "overlays/DeviceProfileOverlay.h"
#include "overlays/KitAuditionKeyboard.h"
#include "overlays/KitSoundList.h"
#include "overlays/OverlayTestSupport.h"

/** The kit overlay on the desktop over in-memory kits: every hook records what it was
    asked, the capture word is the processor's own class, and the activity display reads a
    snapshot and a clock the test sets. */
struct FakeKitOverlay
{
    /* defaultIndex counts within notes. labels may be shorter than notes; kit() fills in the
       missing ones. */
    struct Row
    {
        std::vector<int> notes;
        int defaultIndex = 0;
        int channel = 10;
        std::vector<juce::String> labels {};
    };

    /* The map is keyed by row index and needs only the rows that matter to the test. */
    static DeviceProfiles::DeviceProfile kit (const juce::String& id, std::map<int, Row> rows = {})
    {
        DeviceProfiles::DeviceProfile k;
        k.id = id;
        k.name = "Kit " + id;
        k.isFactory = false;

        /* Every row starts with one note of its own, 36 + r on channel 10: row 2 gets note 38,
           labelled "Sound 2". */
        for (int r = 0; r < numInstrumentRows; ++r)
            k.instruments[r] = { { { 36 + r, "Sound " + juce::String (r), true } }, 0, 10 };

        /* A given row replaces the default mapping entirely. Notes {60, 62} with labels {"A"}
           become "A" and "N62", and an empty notes list gives a row without variants. */
        for (const auto& [r, row] : rows)
        {
            InstrumentMapping m;
            m.defaultIndex = row.defaultIndex;
            m.channel = row.channel;
            for (size_t i = 0; i < row.notes.size(); ++i)
                m.variants.push_back ({ row.notes[i], i < row.labels.size() ? row.labels[i] : "N" + juce::String (row.notes[i]),
                                        (int) i == row.defaultIndex });
            k.instruments[r] = m;
        }

        return k;
    }

    /* The list must not be empty, since front() supplies the active id. That reads the member,
       already filled because kits is declared before activeId, and not the parameter, which has
       been moved from. */
    explicit FakeKitOverlay (std::vector<DeviceProfiles::DeviceProfile> kitsToUse = { kit ("user_a") })
        : kits (std::move (kitsToUse)), activeId (kits.front().id)
    {
        DeviceProfileOverlay::Hooks hooks;
        hooks.getProfiles = [this] { return kits; };
        hooks.getActiveKitId = [this] { return activeId; };
        /* Saving and deleting fail with a fixed text, so neither changes the in-memory kits. */
        hooks.saveProfile = [] (DeviceProfiles::DeviceProfile&, bool, const juce::String&, bool&) { return juce::Result::fail ("not here"); };
        hooks.deleteProfile = [] (const juce::String&, const juce::String&, bool&) { return juce::Result::fail ("not here"); };
        /* Questions are stored unanswered. The test replies by calling the stored function,
           whenever it chooses. */
        hooks.showMessageBox = [this] (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
        {
            questions.emplace_back (options.getTitle(), std::move (onResult));
        };
        hooks.beginMidiLearn = [this] { return capture.begin(); };
        hooks.cancelMidiLearn = [this] (uint64_t token)
        {
            /* The token is recorded before it reaches the capture, so even a cancel for an
               outdated token can be seen. */
            cancelledTokens.push_back (token);
            capture.cancel (token);
            return capture.getWord();
        };
        hooks.pollMidiLearn = [this] (uint64_t token) -> std::optional<int>
        {
            /* A forced answer serves one poll only: the exchange empties it, and the next poll
               asks the capture again. */
            if (auto forced = std::exchange (pollAnswer, std::nullopt))
                return forced;
            return capture.poll (token);
        };
        hooks.activateProfile = [this] (const juce::String& id) { activeId = id; return juce::Result::ok(); };
        /* The request is recorded even when queueAccepts is false, so a test can see an attempt
           that was turned down. */
        hooks.auditionNote = [this] (int note, int channel) { auditions.emplace_back (note, channel); return queueAccepts; };
        hooks.resetAudition = [this] { ++auditionResets; };
        hooks.setRowMapping = [this] (int row, int note, int channel) { mappings.emplace_back (row, note, channel); return true; };
        hooks.clearNoteOverrides = [this] { ++overrideClears; };
        hooks.isPlaying = [this] { return playing; };
        hooks.startHeldNote = [this] (int note, int channel) { heldStarts.emplace_back (note, channel); return queueAccepts; };
        hooks.stopHeldNote = [this] { ++heldStops; return true; };
        hooks.getNoteActivity = [this] { return activity; };
        hooks.getProfileStoreRevision = [this] { return revision; };

        overlay = std::make_unique<DeviceProfileOverlay> (std::move (hooks));
        /* Replaces the overlay's clock, so time stands still until the test changes nowMs. */
        overlay->clock = [this] { return nowMs; };
        /* Added without being shown; showLibrary() makes it visible. */
        canvas.addChildComponent (*overlay);
        overlay->setBounds (0, 0, 960, 518);
        window = std::make_unique<overlaytest::DesktopWindow> (canvas);
        mouse = std::make_unique<overlaytest::Mouse> (*window);
    }

    ~FakeKitOverlay()
    {
        /* Runs messages still queued while everything they may refer to exists. The mouse then
           goes before the window it was built on. */
        overlaytest::pump();
        mouse.reset();
        window.reset();
        overlay.reset();
    }

    /** Opens the library and the active kit in the kit editor. */
    void edit()
    {
        overlay->showLibrary();
        overlay->toFront (false);
        /* The library has to be showing first; true then opens the active kit for editing instead
           of loading it. */
        overlay->requestKitSwitch (activeId, true);
        overlaytest::pump();
    }

    juce::Component& byId (const juce::String& id)
    {
        auto* found = overlaytest::findById (*overlay, id);
        /* Throwing makes a missing id fail the test with its name, where a null reference would
           crash it. */
        if (found == nullptr)
            throw std::runtime_error (("no component " + id).toStdString());
        return *found;
    }

    void click (const juce::String& id)   { mouse->click (byId (id)); }

    /** The draft's notes of a row, in order. */
    std::vector<int> notesOf (int row) const
    {
        std::vector<int> notes;
        for (const auto& v : overlay->getDraft().instruments.at (row).variants)
            notes.push_back (v.note);
        return notes;
    }

    std::vector<juce::String> labelsOf (int row) const
    {
        std::vector<juce::String> labels;
        for (const auto& v : overlay->getDraft().instruments.at (row).variants)
            labels.push_back (v.label);
        return labels;
    }

    /* Needs a row with at least one note and a default index within it. */
    int defaultNoteOf (int row) const
    {
        const auto& m = overlay->getDraft().instruments.at (row);
        return m.variants[(size_t) m.defaultIndex].note;
    }

    /* Returns the text on screen, which can be compared with the draft's own note. */
    juce::String noteField (int row)   { return overlaytest::get<juce::TextEditor> (*overlay, "midi-note-" + juce::String (row)).getText(); }

    /** Sends one note-on through the capture word, as the audio thread would. */
    void playOnController (int note)
    {
        juce::MidiBuffer incoming;
        /* The velocity is above zero because MIDI treats a note-on with velocity 0 as a note-off. */
        incoming.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 100), 0);
        capture.captureFrom (incoming);
    }

    std::vector<DeviceProfiles::DeviceProfile> kits;
    juce::String activeId;
    NoteCapture capture;
    std::optional<int> pollAnswer;
    std::vector<uint64_t> cancelledTokens;
    std::vector<std::pair<int, int>> auditions, heldStarts;
    std::vector<std::tuple<int, int, int>> mappings;
    std::vector<std::pair<juce::String, std::function<void (int)>>> questions;
    int heldStops = 0, auditionResets = 0, overrideClears = 0;
    bool playing = false, queueAccepts = true;
    HostMidiNoteActivity::Snapshot activity;
    uint64_t revision = 1;
    double nowMs = 1000.0;

    /* Declared before the overlay and the window, so the canvas outlives both. */
    juce::Component canvas;
    std::unique_ptr<DeviceProfileOverlay> overlay;
    std::unique_ptr<overlaytest::DesktopWindow> window;
    std::unique_ptr<overlaytest::Mouse> mouse;
};
