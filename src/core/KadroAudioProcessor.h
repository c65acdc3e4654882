#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/BridgedProcessor.h"
#include "core/EditorProjectRecord.h"
#include "core/HeldNotes.h"
#include "core/HostMidiNoteActivity.h"
#include "core/HostPositionReader.h"
#include "core/NoteCapture.h"
#include "core/NoteEvent.h"
#include "core/NotePreviewQueue.h"
#include "core/PatternEngine.h"
#include "core/PlaySnapshots.h"
#include "core/RecentPresets.h"
#include "core/ReleaseTrace.h"
#include "core/SectionParameter.h"
#include "core/SectionSequencer.h"
#include "core/model/SongMode.h"
#include "bridge/McpBridgeConfig.h"
#include "data/DeviceProfile.h"
#include "kit/services/SharedAutoAdvance.h"
#include "kit/services/TelemetryClient.h"
#include "kit/services/TelemetryHostContext.h"
#include "kit/services/UpdateChecker.h"

/** The plug-in instance a host creates: it makes no sound and writes drum notes as MIDI.

    The VST3 wrapper finds the client extensions by casting the processor, so the
    processor carries them and hands the host's application object on to telemetry.

    Thread: constructed, destroyed and asked for state on the message thread;
    processBlock, prepareToPlay and releaseResources run on the host's audio thread.
*/
namespace ostrel { class McpPluginBridge; }
struct PreparedPortableProject;

class KadroAudioProcessor : public juce::AudioProcessor,
                            public juce::VST3ClientExtensions,
                            public BridgedProcessor,
                            private juce::ValueTree::Listener,
                            private juce::AsyncUpdater
{
    ReleaseTrace releaseTrace;   // first member: written after all the others have gone

public:
    KadroAudioProcessor();
    ~KadroAudioProcessor() override;

    // audio thread
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    // message thread
    const juce::String getName() const override;
    double getTailLengthSeconds() const override   { return 0.0; }
    bool acceptsMidi() const override              { return true; }
    bool producesMidi() const override             { return true; }
    bool isMidiEffect() const override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    juce::AudioProcessorEditor* createEditor() override;   // defined with the editor
    bool hasEditor() const override                { return true; }

    int getNumPrograms() override                  { return 1; }
    int getCurrentProgram() override               { return 0; }
    void setCurrentProgram (int) override          {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    /** The host's state block (see HostState). Hosts call both on the message thread, which
        the pattern library and the editor's bookkeeping belong to; keep it that way. */
    void getStateInformation (juce::MemoryBlock& destination) override;
    /** Restores the state; projectChangeCounter moves even when the block is refused, so an
        open editor always refreshes. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    void setIHostApplication (Steinberg::FUnknown* host) override;

    /** True for the wrapper types that carry no audio bus (VST, AAX, Unity, LV2). */
    static bool isMidiEffectWrapper (WrapperType type);

    /** The host's name for telemetry: "Standalone", the VST3 host's own name, or JUCE's guess. */
    juce::String hostNameForTelemetry() const;

    /** The heartbeat's "format" for a wrapper type: "vst3", "standalone", ... "unknown". */
    static juce::String pluginFormatName (WrapperType type);

    //==============================================================================
    // Services (message thread)

    /** Asks for a heartbeat (sent only with consent); the editor calls it when the user
        has answered the consent question. */
    void requestTelemetrySend();
    /** The same, even if today's heartbeat went out already; the editor calls it 250 ms
        after it opens. */
    void forceTelemetrySend();
    /** Starts the once-per-instance update check. The editor calls it when it first
        opens; never the constructor, since host scanners make and drop instances at once. */
    void startUpdateCheck();

    //==============================================================================
    // Playback control (message thread)

    /** True when the "Section" parameter stands on its last step, "Auto-Advance". */
    bool isAutoAdvance() const;
    /** Asks the audio thread to switch to section at the end of the current pass; stores
        nothing in auto-advance. Returns isAutoAdvance(). */
    bool queueSection (int section);
    /** 0 loops the playing section, 1 advances through the sections (and moves the
        "Section" parameter to "Auto-Advance"); other values count as 0. */
    void setSectionPlaybackMode (int mode);
    /** Puts the "Section" parameter on step index as one host-visible gesture. */
    void moveSectionParameter (int index);
    void clearNoteOverrides();
    /** After an edit of the project's patterns: the next playing block loads the playing
        pattern again, so the edit is heard at once. Any thread; never lost. */
    void requestPatternReload() noexcept       { sequencer.requestPatternReload(); }

    /** A note-off at sampleOffset for every sounding generated note; the list ends empty. */
    void flushHeldNotes (juce::MidiBuffer& midi, int sampleOffset);

    //==============================================================================
    // Portable projects (message thread)

    /** The edited song as a portable project: content only, no routing. */
    juce::var getPortableProject() const override;
    /** The strict check: success, or the first problem found. */
    juce::Result validatePortableProject (const juce::var& project) const override;
    /** Checks, then replaces the whole edited song, keeping the kit, octave, variants and
        channels; moves the host parameters to the new active section and bumps
        projectChangeCounter. On failure nothing has changed. */
    juce::Result applyPortableProject (const juce::var& project) override;
    /** Puts back a song that getPortableProject gave earlier, the same way but without the
        strict check: it was live once (see prepareOwnPortableProject). */
    juce::Result restorePortableProject (const juce::var& project) override;

    //==============================================================================
    // Kits (message thread). Both engines always end with the same kits and active kit.

    /** Reloads both engines' kits and switches both to id; on failure the edited engine
        goes back to its kit. Raises no change signal. */
    bool applyDeviceProfile (const juce::String& id, bool preserve, bool restore);
    juce::Result activateDeviceProfile (const juce::String& id);
    juce::Result deleteDeviceProfile (const juce::String& id, const juce::String& expectedRevision, bool& conflict);
    /** Checks, names and stores a kit from the kit editor. On success edited becomes the
        saved kit (trimmed or suffixed name, new id when saved as new, filled-in labels). */
    juce::Result saveEditedProfile (DeviceProfiles::DeviceProfile& edited, bool saveAsNew,
                                    const juce::String& expectedRevision, bool& conflict);
    bool setNoteOverride (int row, int note, int channel);
    std::vector<DeviceProfiles::DeviceProfile> getDeviceProfiles();
    uint64_t getDeviceProfileListVersion();
    void refreshDeviceProfileList();

    //==============================================================================
    // Assistant bridge (message thread)

    /** The bridge's instance id (the name of its folder); empty before the bridge exists. */
    juce::String getMcpInstanceId() const;
    /** What the presence file says of this instance; picks up kit files changed on disk first. */
    ostrel::McpBridgeDescription makeMcpDescription() override;
    /** The assistant changed the project (applyPortableProject already bumped projectChangeCounter). */
    void noteMcpChange (const juce::String& changeId) override;
    /** A kit changed: kitChangeCounter moves, lastMcpChangeMs is stamped, the host is told when asked. */
    void markMcpChange (bool notifyHost);
    /** Reloads both engines' kits when the profiles folder changed, and says so as a kit change. */
    void refreshMcpProfileState();
    /** The assistant's seven kit tools ("kadro_..._output_profile"); see OutputProfileTools. */
    juce::Result handleOutputProfileTool (const juce::String& operation, const juce::var& payload,
                                          ostrel::McpProductResourceResponse& response) override;

    /** Held by the host's state calls and by the bridge's callbacks. On Linux, without an
        editor, JUCE runs timers (the bridge's among them) on its own message thread while
        the host calls the state methods on its thread. */
    juce::CriticalSection hostCallLock;
    juce::CriticalSection& getHostCallLock() noexcept override   { return hostCallLock; }

    //==============================================================================
    std::function<void (int section)> onSelectSection;   // set by the editor while it is open
    SectionParameter* sectionParameter = nullptr;         // owned by the base's parameter list
    juce::AudioProcessorValueTreeState parameters;

private:
    static BusesProperties busesFor (WrapperType type);

    void finishKitChange (bool tellHost);
    /** The install shared by applyPortableProject and restorePortableProject. */
    juce::Result installPreparedProject (const PreparedPortableProject& prepared);
    void stampMcpChange() noexcept;
    juce::Result createOutputProfile (const juce::var& payload, ostrel::McpProductResourceResponse& response);
    juce::Result updateOutputProfile (const DeviceProfiles::DeviceProfile& stored, const juce::String& expectedRevision,
                                      const juce::var& payload, ostrel::McpProductResourceResponse& response);
    juce::Result deleteOutputProfile (const DeviceProfiles::DeviceProfile& stored, const juce::String& expectedRevision,
                                      const juce::var& payload, ostrel::McpProductResourceResponse& response);
    void tellHostStateChanged();

    // "fillMode" moved by the host or the editor: the engine's fill follows (message thread)
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void handleAsyncUpdate() override;
    void followFillParameter();
    void selectSharedSection (int section, bool autoAdvance);

    // raw parameter values, read lock-free by the audio thread
    std::atomic<float>* humanizeValue = nullptr;
    std::atomic<float>* driftValue = nullptr;
    std::atomic<float>* chaosValue = nullptr;
    std::atomic<float>* speedValue = nullptr;
    std::atomic<float>* fillModeValue = nullptr;
    std::array<std::atomic<float>*, numInstrumentRows> muteValues {};

    // kit list handed to the kit editor (message thread)
    std::vector<DeviceProfiles::DeviceProfile> cachedDeviceProfiles;
    juce::String cachedProfileFingerprint;
    uint64_t deviceProfileListVersion = 0;

public:
    PatternEngine patternEngine;    // the project the user edits and saves
    /** Keeps the kits in step with the edited engine (its note overrides sound); the audio
        thread plays the sequencer's prepared pattern, never this engine's rows. */
    PatternEngine playbackEngine;

    NoteCapture noteCapture;
    NotePreviewQueue notePreviewQueue;
    HostMidiNoteActivity midiActivity;

    /** The editor listens to it (help button, help panel) and starts it. */
    ostrel::UpdateChecker updateChecker;

private:
    ostrel::TelemetryHostContext telemetryHostContext;

public:
    /** Declared after the host context: its thread asks hostNameForTelemetry, so it is
        stopped before the context goes. Consent and the welcome marker go through it. */
    ostrel::TelemetryClient telemetryClient;

    std::atomic<uint64_t> projectChangeCounter { 0 };   // the project was replaced as a whole
    std::atomic<uint64_t> kitChangeCounter { 0 };
    std::atomic<uint32_t> lastMcpChangeMs { 0 };         // juce::Time::getMillisecondCounter, 0 none

private:
    /** Made last in the constructor, after everything its callbacks reach; ended first in
        the destructor, never waiting for the message thread (ProcessorBridge::endBridge). */
    std::unique_ptr<ostrel::McpPluginBridge> bridge;

public:

    /** Auto-advance and section picks shared with the other instances of the user. */
    ostrel::SharedAutoAdvance sharedAutoAdvance { ostrel::SharedAutoAdvance::defaultFile() };

    //==============================================================================
    // Playback state: the audio thread writes it; the editor reads the atomics and records.
    std::atomic<bool> playing { false };
    std::atomic<double> scaledBeat { 0.0 };
    SectionSequencer sequencer;                          // playing section, queued requests, cursor
    SnapshotRecord<PlayheadSnapshot> playheadRecord;
    SnapshotRecord<TransportSnapshot> transportRecord;

    // editor bookkeeping (message thread)
    juce::String activeSectionName;
    int selectedPatternIndex = -1;
    int selectedSongSlotIndex = 0;
    bool projectDirty = false;                                  // unsaved edits (state "patternBufferDirty")
    std::optional<SongMode::SectionedProject> dirtyBaseline;    // the song before those edits
    /** The saved-project reference and the current project file; survives the editor, never
        saved in the host state. */
    EditorProjectRecord projectRecord;
    RecentPresets recentPresets;                                // not in the host state

private:
    // audio thread only
    void playBlock (const juce::AudioPlayHead::PositionInfo& position, int numSamples, double sampleRate, juce::MidiBuffer& midi);
    void stopPlayback (juce::MidiBuffer& midi);

    /** A stretch of song beats of one block that plays with one pattern. */
    struct BlockPart
    {
        double origin = 0.0, start = 0.0, end = 0.0;   // song beats; origin is the block's sample 0
        int firstSample = 0;
        int lastOffset = 0;                            // latest offset the block has sent so far
        int numSamples = 0;
        double sampleRate = 0.0;
        uint8_t muteMask = 0;
    };

    /** The pattern the last part played and where it ends: the next block's sliver before its
        sample 0 plays with it up to there. Audio thread only. */
    struct PartPlayed
    {
        const PlayingPattern* pattern = nullptr;
        SectionSequencer::Feel feel;
        double patternEndBeat = 0.0;
    };

    std::optional<PartPlayed> lastPart;

    /** A block with more pattern changes than this plays the rest with the last one. */
    static constexpr int maxPartsPerBlock = 256;

    /** Plays one span of the block, split where the patterns change. */
    void renderSpan (const SongSpan& span, BlockPart& part, const SectionSequencer::Feel& blockFeel,
                     double blockBeats, bool publishes, juce::MidiBuffer& midi);
    /** Plays a span that starts after what the host withheld past where it counted in to. */
    void renderWithheld (const SongSpan& span, BlockPart& part, const SectionSequencer::Feel& blockFeel,
                         double blockBeats, bool publishes, juce::MidiBuffer& midi);
    void publishBlock (const SectionSequencer::Result& section, const SectionSequencer::Feel& feel,
                       double blockStart, int numSamples, double sampleRate);
    void renderPart (const PlayingPattern* pattern, const SectionSequencer::Feel& feel, BlockPart& part,
                     juce::MidiBuffer& midi);

    HostPositionReader hostPositions;
    double hostBpm = 120.0;
    HeldNotes heldNotes;
    NoteEventList blockEvents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KadroAudioProcessor)
};

/** The edited section of processor written as a MIDI file (see SectionMidiExport.h). */
juce::File exportSectionMidi (const KadroAudioProcessor& processor, const juce::File& folder, int row, bool held);
