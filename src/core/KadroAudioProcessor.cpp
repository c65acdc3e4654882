/*
 * Turns the host's transport position into pattern MIDI on the audio thread, and holds the control
 * side that picks sections, changes kits and installs whole projects. In each playing block,
 * playBlock gets the spans of song to render, renderSpan cuts them where a pattern ends, and
 * renderPart writes each piece as note-ons and note-offs, with heldNotes remembering across blocks
 * what still sounds. The control side reaches playback through the parameter values and the
 * sequencer's queued requests; playback reports back through scaledBeat, playheadRecord and
 * transportRecord. Kits and note overrides live in two engines, patternEngine and playbackEngine,
 * so a change to either must be made in both.
 */
#include "core/KadroAudioProcessor.h"

#include <cmath>

#include "core/BlockRenderer.h"
#include "core/HostState.h"
#include "core/NoteMerge.h"
#include "core/ParameterLayout.h"
#include "core/PortableProjectApply.h"
#include "core/ProcessorBridge.h"
#include "core/SectionMidiExport.h"
#include "core/ServiceAddresses.h"
#include "core/SpeedTable.h"
#include "core/StaleSaveTemporaries.h"
#include "data/DeviceProfileLibrary.h"
#include "data/EditedProfileCheck.h"
#include "data/PortableProjectValidation.h"
#include "data/ProfileFolderWatch.h"
#include "data/SectionsJson.h"
#include "bridge/McpPluginBridge.h"

namespace
{
    const char* const productId = "kadro";
    const char* const productName = "Kadro";
    const char* const productVersion = "1.3.8";
    const char* const settingsFolder = "OSTREL/Kadro";

    ostrel::UpdateChecker::Config updateConfig()
    {
        return { productId, productName, productVersion, ServiceAddresses::updateFeed(), settingsFolder };
    }

    // The host name is passed as a function, not as text, because this runs inside the
    // constructor, before a VST3 host has handed over its context through setIHostApplication.
    ostrel::TelemetryClient::Config telemetryConfig (juce::AudioProcessor::WrapperType type, std::function<juce::String()> hostName)
    {
        ostrel::TelemetryClient::Config config;
        config.productId = productId;
        config.productName = productName;
        config.version = productVersion;
        config.endpointUrl = ServiceAddresses::telemetryHeartbeat();
        config.settingsFolder = settingsFolder;
        config.pluginFormat = KadroAudioProcessor::pluginFormatName (type);
        config.defaultDawName = "Unknown";
        config.dawName = std::move (hostName);
        config.consentVersion = "2026-07-10";
        config.welcomeVersion = "2026-08-26";
        config.internalBuild = false;
        config.initialDelayMs = 15000;
        config.timeoutMs = 10000;
        return config;
    }

    // A missing parameter and a value of NaN or infinity both give the fallback, so neither
    // reaches the rendering arithmetic. Relaxed loading is enough because each value is used by
    // itself and orders no other data.
    float finiteOr (const std::atomic<float>* value, float fallback) noexcept
    {
        if (value == nullptr)
            return fallback;

        const float v = value->load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : fallback;
    }

    /** What the host says of the block, for the position reader. */
    HostBlock hostBlockOf (const juce::AudioPlayHead::PositionInfo& position, int numSamples, double sampleRate,
                           double bpm) noexcept
    {
        HostBlock block;
        block.playing = position.getIsPlaying();
        block.bpm = bpm;
        block.numSamples = numSamples;
        block.sampleRate = sampleRate;

        // The position stays unset when the host reports none, which playBlock tells apart from
        // beat 0.
        if (const auto ppq = position.getPpqPosition(); ppq.hasValue())
            block.ppq = *ppq;

        // Loop points count only while the host says it is looping, since a host can report the
        // points of a loop that is switched off.
        if (const auto points = position.getLoopPoints(); position.getIsLooping() && points.hasValue())
            block.loop = HostBlock::Loop { points->ppqStart, points->ppqEnd };

        // The bar length is in quarter notes, the unit of the ppq position: 6/8 gives 6 * 4 / 8 =
        // 3 and 7/8 gives 3.5. A denominator of zero or less is skipped, which leaves the block's
        // default and avoids a division by zero.
        if (const auto signature = position.getTimeSignature(); signature.hasValue() && signature->denominator > 0)
            block.beatsPerBar = signature->numerator * 4.0 / signature->denominator;

        return block;
    }

    /** The speed parameter's index: rounded half away from zero, clamped; NaN is the first step. */
    int speedIndexOf (const std::atomic<float>* value) noexcept
    {
        if (value == nullptr)
            return defaultSpeedIndex;

        const float v = value->load (std::memory_order_relaxed);
        // The value is clamped before the cast, since casting a float outside int's range is
        // undefined. 2.5 gives 3 and 7 gives 4, while an infinite value goes to 0 and not to the
        // nearest end, because finiteness is tested first.
        return std::isfinite (v) ? (int) std::clamp (std::round (v), 0.0f, 4.0f) : 0;
    }
}

// The buses are chosen from getPluginLoadedAs because wrapperType is a member of the base class,
// which is not yet built when its constructor's argument is evaluated. The telemetry configuration
// can use wrapperType, as the base is complete by then.
KadroAudioProcessor::KadroAudioProcessor()
    : juce::AudioProcessor (busesFor (juce::PluginHostType::getPluginLoadedAs())),
      parameters (*this, nullptr, "KadroAPVTS", createParameterLayout()),
      updateChecker (updateConfig()),
      telemetryClient (telemetryConfig (wrapperType, [this] { return hostNameForTelemetry(); }))
{
    activeSectionName = patternEngine.getSectionName (0);

    // A save killed midway leaves its hidden temporary behind, which nothing else removes.
    removeStaleSaveTemporaries();

    auto section = std::make_unique<SectionParameter> (patternEngine, juce::ParameterID { ParameterIds::activeChainSlot, ParameterIds::versionHint }, "Section");
    // addParameter takes ownership, so this raw pointer stays good for as long as the processor
    // keeps its parameters. The parameter is added directly, outside the value tree, so looking it
    // up through parameters finds nothing.
    sectionParameter = section.get();
    addParameter (section.release());

    patternEngine.setOnSectionsChanged ([this]
    {
        // The step that means auto-advance lies just past the last section, so a change in the
        // sections also changes what the parameter's steps stand for, and the host is asked to
        // read them again.
        updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));
    });

    // Library indexes move when the user pattern file changes: keep ours on the same patterns.
    patternEngine.setOnPatternLibraryReloaded ([this] (const std::vector<int>& newIndexOf)
    {
        recentPresets.remap (newIndexOf);

        // With newIndexOf = {0, 2, 1}, a selected pattern 1 becomes 2, while a selected pattern 5
        // lies outside the list and becomes -1, no selection.
        if (selectedPatternIndex >= 0)
            selectedPatternIndex = selectedPatternIndex < (int) newIndexOf.size() ? newIndexOf[(size_t) selectedPatternIndex] : -1;
    });

    // The kit is applied before the first chain is made, so the live pattern copied into that
    // chain below is read after the switch. Should the kit not apply, construction simply goes on.
    if (const auto startupKit = DeviceProfileLibrary().getStartupProfileId(); startupKit.isNotEmpty())
        applyDeviceProfile (startupKit, false, false);

    patternEngine.setActiveSectionChain ({ patternEngine.getLivePattern() });

    selectedPatternIndex = -1;
    activeSectionName = patternEngine.getSectionName (0);
    selectedSongSlotIndex = 0;
    // Set without notifying, since the processor is still being constructed and this is its
    // starting value, not a change the host should record.
    sectionParameter->setValue (sectionParameterValue (*sectionParameter, 0));

    // These pointers are looked up once so that the audio thread can read the values without
    // searching by name. An unknown id gives null, which is why their readers test for it.
    humanizeValue = parameters.getRawParameterValue (ParameterIds::humanize);
    driftValue = parameters.getRawParameterValue (ParameterIds::drift);
    chaosValue = parameters.getRawParameterValue (ParameterIds::chaos);
    speedValue = parameters.getRawParameterValue (ParameterIds::speed);
    fillModeValue = parameters.getRawParameterValue (ParameterIds::fillMode);

    for (int row = 0; row < numInstrumentRows; ++row)
        muteValues[(size_t) row] = parameters.getRawParameterValue (ParameterIds::mutes[(size_t) row]);

    // Created only after the engines, the section parameter and the value pointers are set up,
    // because the bridge's callbacks reach into the processor.
    bridge = std::make_unique<ostrel::McpPluginBridge> (ProcessorBridge::makeConfig (*this));

    sharedAutoAdvance.sectionNames = [this]
    {
        juce::StringArray names;
        for (int i = 0, count = patternEngine.getSectionCount(); i < count; ++i)
            names.add (patternEngine.getSectionName (i));
        return names;
    };

    sharedAutoAdvance.onAutoAdvance = [this] (bool autoAdvance)
    {
        // Acting only on a difference keeps a message that repeats the current mode from rewriting
        // the project and sending the host another parameter gesture.
        if (isAutoAdvance() != autoAdvance)
            setSectionPlaybackMode (autoAdvance ? 1 : 0);
    };

    sharedAutoAdvance.onSection = [this] (int index, bool autoAdvance) { selectSharedSection (index, autoAdvance); };

    // Registered at the end, so no change made while constructing runs the callback on a
    // half-built processor.
    parameters.state.addListener (this);
}

void KadroAudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The tree takes parameter values on the message thread (JUCE's own timer, or a state
    // copy), so a host automating "fillMode" reaches the engine here, never on the audio thread.
    if (property != juce::Identifier ("value") || tree.getProperty ("id").toString() != ParameterIds::fillMode)
        return;

    // On another thread the work is put off to the message thread. Several requests may collapse
    // into one call, which loses nothing because followFillParameter reads the current value when
    // it runs.
    if (juce::MessageManager::existsAndIsCurrentThread())
        followFillParameter();
    else
        triggerAsyncUpdate();
}

void KadroAudioProcessor::handleAsyncUpdate()
{
    followFillParameter();
}

void KadroAudioProcessor::followFillParameter()
{
    const bool wanted = fillModeValue != nullptr && fillModeValue->load() > 0.5f;

    // This test also ends the feedback loop: when the engine refuses the fill, the parameter is
    // set back to 0, that change comes round through the tree again, and both sides then agree on
    // off.
    if (wanted == patternEngine.isChaoticFillOn())
        return;

    // a pattern without rows cannot take the fill: the switch goes back off
    if (! patternEngine.setChaoticFill (wanted))
        if (auto* fill = parameters.getParameter (ParameterIds::fillMode))
            fill->setValueNotifyingHost (0.0f);
}

void KadroAudioProcessor::selectSharedSection (int section, bool autoAdvance)
{
    if (section < 0 || section >= patternEngine.getSectionCount())
        return;

    // The mode is settled before the section, because setSectionPlaybackMode moves the section
    // parameter itself and would overwrite a selection made earlier.
    if (autoAdvance != isAutoAdvance())
        setSectionPlaybackMode (autoAdvance ? 1 : 0);

    // An installed onSelectSection takes over the selection completely, so the queueing and the
    // parameter move below do not run a second time.
    if (onSelectSection)
    {
        onSelectSection (section);
        return;
    }

    // In auto-advance the parameter stands on the step past the last section; moving it to a
    // section here would switch auto-advance off again.
    if (autoAdvance || sectionParameter == nullptr)
        return;

    if (! isAutoAdvance())
        sequencer.queuedSection.store (section, std::memory_order_relaxed);

    moveSectionParameter (section);
}

KadroAudioProcessor::~KadroAudioProcessor()
{
    // Its callbacks reach members that go before it; a host may destroy us off the message thread.
    sharedAutoAdvance.stop();

    // First, while everything the bridge's callbacks reach is still whole.
    releaseTrace.bridgeEnding = ProcessorBridge::describe (ProcessorBridge::endBridge (bridge));

    // An update still waiting in the message queue would otherwise call handleAsyncUpdate on an
    // object that is being destroyed.
    cancelPendingUpdate();
    parameters.state.removeListener (this);
}

// The switch has no default label, so a compiler can warn when JUCE gains a wrapper type that is
// not sorted here. The final return covers values outside the enumeration and treats them as MIDI
// effects.
bool KadroAudioProcessor::isMidiEffectWrapper (WrapperType type)
{
    switch (type)
    {
        case wrapperType_Undefined:
        case wrapperType_VST3:
        case wrapperType_AudioUnit:
        case wrapperType_AudioUnitv3:
        case wrapperType_Standalone:
            return false;
        case wrapperType_VST:
        case wrapperType_AAX:
        case wrapperType_Unity:
        case wrapperType_LV2:
            return true;
    }

    return true;
}

juce::AudioProcessor::BusesProperties KadroAudioProcessor::busesFor (WrapperType type)
{
    if (isMidiEffectWrapper (type))
        return {};

    // The output carries silence, since processBlock clears the audio; the plug-in's result is the
    // MIDI buffer.
    return BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

const juce::String KadroAudioProcessor::getName() const   { return "Kadro"; }
const juce::String KadroAudioProcessor::getProgramName (int) { return "Default"; }

bool KadroAudioProcessor::isMidiEffect() const
{
    return isMidiEffectWrapper (wrapperType);
}

bool KadroAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto input  = layout.inputBuses.isEmpty()  ? juce::AudioChannelSet() : layout.getMainInputChannelSet();
    const auto output = layout.outputBuses.isEmpty() ? juce::AudioChannelSet() : layout.getMainOutputChannelSet();

    // This must agree with busesFor: a MIDI effect declares no buses, so only a layout without
    // channels on either side fits it. The other formats may run their output in mono as well as
    // stereo.
    if (isMidiEffect())
        return input.size() == 0 && output.size() == 0;

    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

//==============================================================================
// Audio thread

void KadroAudioProcessor::prepareToPlay (double sampleRate, int)
{
    telemetryClient.prepareToPlay (sampleRate);
    notePreviewQueue.requestReset();
    midiActivity.reset();
    hostPositions.reset();
    sequencer.forgetPlayingPattern();
    lastPart.reset();
    playheadRecord.clear();
    transportRecord.clear();
    // The list is emptied without sending note-offs, because no MIDI buffer exists at this point
    // to write them into.
    heldNotes.clear();
}

void KadroAudioProcessor::releaseResources()
{
    heldNotes.clear();
    notePreviewQueue.requestReset();
    midiActivity.reset();
}

void KadroAudioProcessor::flushHeldNotes (juce::MidiBuffer& midi, int sampleOffset)
{
    heldNotes.flush (midi, sampleOffset);
}

void KadroAudioProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // The same buffer carries the incoming and the outgoing MIDI, so activity and capture look at
    // it before any of our own notes are added.
    midiActivity.update (midi);
    noteCapture.captureFrom (midi);
    audio.clear();

    const int numSamples = audio.getNumSamples();
    const double sampleRate = getSampleRate();

    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (auto* head = getPlayHead())
        position = head->getPosition();

    // A host without a playhead, or one that gives no position for this block, is treated like a
    // stopped transport.
    if (position.hasValue())
        playBlock (*position, numSamples, sampleRate, midi);
    else
        stopPlayback (midi);

    // Previews are rendered whether or not the transport runs, and come last so that they are
    // added to what playback has written.
    notePreviewQueue.render (midi, numSamples, sampleRate);
}

// Used both when the host gives no position and when the position reader decides that the block
// does not play. The sequencer's pattern and lastPart are dropped together, so the next start
// cannot finish a pattern left over from before the stop.
void KadroAudioProcessor::stopPlayback (juce::MidiBuffer& midi)
{
    sequencer.forgetPlayingPattern();
    lastPart.reset();
    heldNotes.flush (midi, 0);
    playheadRecord.clear();
    transportRecord.clear();
}

void KadroAudioProcessor::playBlock (const juce::AudioPlayHead::PositionInfo& position, int numSamples,
                                     double sampleRate, juce::MidiBuffer& midi)
{
    const bool isPlaying = position.getIsPlaying();
    playing.exchange (isPlaying);
    telemetryClient.countPlayedSamples (numSamples, isPlaying);

    SectionSequencer::Feel feel;
    feel.speedMultiplier = SpeedTable[(size_t) speedIndexOf (speedValue)].multiplier;

    // a tempo the host cannot mean keeps the last good one
    if (const auto bpm = position.getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
        hostBpm = *bpm;

    const auto block = hostBlockOf (position, numSamples, sampleRate, hostBpm);
    const auto play = hostPositions.read (block);

    if (! play.plays)
    {
        // A plain stop leaves scaledBeat at the last beat reached. It goes to 0 here when the host
        // says it is playing but gives no usable position.
        if (isPlaying && ! (block.ppq.has_value() && std::isfinite (*block.ppq)))
            scaledBeat.exchange (0.0);

        stopPlayback (midi);
        return;
    }

    // A first value from the speed parameter alone: speed 2 at beat 8 gives 16. publishBlock
    // replaces it once the sequencer has settled the speed that the section really plays at.
    scaledBeat.exchange (feel.speedMultiplier * play.spans[0].originBeat);
    feel.humanize = finiteOr (humanizeValue, 0.0f);
    feel.drift = finiteOr (driftValue, 0.0f);
    feel.chaos = finiteOr (chaosValue, 0.0f);

    uint8_t muteMask = 0;
    // Bit r stands for row r, so muting rows 0 and 3 gives 1 + 8 = 9. The mask is built once per
    // block, which makes all its parts agree even if a mute changes meanwhile.
    for (int row = 0; row < numInstrumentRows; ++row)
        if (muteValues[(size_t) row] != nullptr && muteValues[(size_t) row]->load (std::memory_order_relaxed) > 0.5f)
            muteMask |= (uint8_t) (1u << row);

    // One BlockPart goes through all the spans of the block, because its lastOffset must carry
    // over: later spans may not write before the last sample already used.
    BlockPart part { 0.0, 0.0, 0.0, 0, 0, numSamples, sampleRate, muteMask };

    for (int index = 0; index < play.numSpans; ++index)
    {
        const auto& span = play.spans[(size_t) index];

        // what sounds ends after everything the block sent before
        if (span.endsHeldNotes)
            heldNotes.flush (midi, std::max (span.firstSample, part.lastOffset));

        if (span.withheldFrom.has_value())
            renderWithheld (span, part, feel, play.lengthInBeats, index == 0, midi);
        else
            renderSpan (span, part, feel, play.lengthInBeats, index == 0, midi);
    }
}

void KadroAudioProcessor::renderWithheld (const SongSpan& span, BlockPart& part, const SectionSequencer::Feel& blockFeel,
                                          double blockBeats, bool publishes, juce::MidiBuffer& midi)
{
    // The host counted in to withheldFrom and said playing only at the span's sample 0: the chain
    // starts there, and of the steps the host withheld the first sounds at sample 0 (late rather
    // than lost, a downbeat kept), the others not (a cluster of steps on one sample is no take).
    // Steps lie on the host's grid at the speed of the section they play in: the first from the
    // start on the grid of the section there (its end lies on every grid), as long as its own.
    const double start = *span.withheldFrom;
    auto feel = blockFeel;
    // Called to restart the section at the beat the host counted in to and to let the sequencer
    // fill in that section's speed; the returned position is not needed. Both renderSpan calls
    // below therefore switch restartsSection off, or the section would start over a second time.
    sequencer.step (patternEngine, sectionParameter, start, true, feel);

    const double gridBeats = 0.25 / feel.speedMultiplier;
    // A step is a quarter of a beat divided by the speed. At speed 1 a start of 3.9 is 15.6 steps,
    // which rounds up to 16 and gives beat 4.0. Taking the hair off first keeps a start that
    // rounding put just above 4.0 from jumping on to 4.25.
    const double firstStep = std::ceil ((start - roundingHair (start)) / gridBeats) * gridBeats;

    // Say the chain starts at 3.9 and sample 0 lies at beat 4.3, at speed 1. The first step, 4.0,
    // is before sample 0 and gets its own short span; that span ends just before 4.25, so the step
    // at 4.25 is dropped. When no step was withheld, only the rest is rendered.
    if (firstStep < span.startBeat)
    {
        auto withheld = span;
        withheld.lookupBeat = firstStep + 2.0 * roundingHair (firstStep);

        auto stepFeel = blockFeel;
        sequencer.step (patternEngine, sectionParameter, withheld.lookupBeat, false, stepFeel);
        const double stepEnd = firstStep + 0.25 / stepFeel.speedMultiplier;

        // The span opens a hair before the step so that rounding cannot leave the step out, while
        // lookupBeat lies a hair past it so that the pattern beginning there is the one found.
        withheld.startBeat = firstStep - roundingHair (firstStep);
        withheld.endBeat = std::min (span.startBeat, stepEnd - roundingHair (stepEnd));
        withheld.restartsSection = false;
        withheld.withheldFrom.reset();
        // It does not publish, since its beats lie before sample 0 and the display should get the
        // position of the rest.
        renderSpan (withheld, part, blockFeel, blockBeats, false, midi);
    }

    auto rest = span;
    rest.restartsSection = false;
    rest.withheldFrom.reset();
    renderSpan (rest, part, blockFeel, blockBeats, publishes, midi);
}

void KadroAudioProcessor::renderSpan (const SongSpan& span, BlockPart& part, const SectionSequencer::Feel& blockFeel,
                                      double blockBeats, bool publishes, juce::MidiBuffer& midi)
{
    // Spans are measured in host beats, so the host's own tempo applies here, without the speed:
    // 48000 Hz at 120 bpm gives 24000 samples per beat.
    const double samplesPerHostBeat = part.sampleRate * 60.0 / hostBpm;
    part.origin = span.originBeat;
    part.start = span.startBeat;

    // A block goes on from where the previous one stopped rendering, a sliver before its own
    // sample 0. When the host's rounding put a pattern's start inside that sliver, what lies
    // before it is the previous pattern's: it plays with that one, still loaded.
    if (! span.endsHeldNotes && ! span.restartsSection && span.lookupBeat > span.startBeat && lastPart.has_value())
    {
        const double end = lastPart->patternEndBeat - roundingHair (lastPart->patternEndBeat);

        // The old pattern's end must lie after the rendering start and not beyond the lookup beat.
        // With a start of 15.999, an end near 15.9999 and a lookup at 16.0, the old pattern plays
        // up to that end and the new one goes on from there, so no beat is rendered twice or
        // skipped.
        if (end > part.start && end <= span.lookupBeat)
        {
            part.end = end;
            part.firstSample = span.firstSample;
            renderPart (lastPart->pattern, lastPart->feel, part, midi);
            part.start = end;
        }
    }

    // The span is split where a chain's next pattern (or the next section) begins, so that
    // each part plays with its own pattern. The block's first part decides what is published.
    // The section arithmetic puts a pattern's start a rounding error either side of where it
    // is: a part ends a hair before it, so that a step on it plays with the new pattern, and the
    // next part looks its pattern up a hair past it (roundingHair).
    for (int index = 0; index < maxPartsPerBlock; ++index)
    {
        // Each part starts from a fresh copy, because the sequencer may put the section's own feel
        // into it, and that must not leak into the next section.
        auto partFeel = blockFeel;
        const double lookupBeat = index == 0 ? span.lookupBeat : part.start + 2.0 * roundingHair (part.start);
        const auto section = sequencer.step (patternEngine, sectionParameter, lookupBeat, index == 0 && span.restartsSection, partFeel);

        part.end = span.endBeat;

        // The beat where this pattern ends: looked up at beat 7.5, 3.5 beats into a pattern of 4,
        // it is 7.5 + 0.5 = 8.
        const double boundary = lookupBeat + (section.position.patternLengthBeats - section.position.beatInPattern);

        // Without a position, in the last part allowed, or in a block spanning too many beats, no
        // cut is made and the part runs to the end of the span. This keeps the number of parts
        // bounded while still covering the whole span.
        if (section.hasPosition && index + 1 < maxPartsPerBlock
            && blockBeats * partFeel.speedMultiplier <= BlockTiming::maxBeatsPerBlock)
        {
            const double next = boundary - roundingHair (boundary);

            // a sample 0 a rounding error short of the pattern's end: it ends where the sliver did
            if (next > part.start - roundingHair (part.start) && next < span.endBeat)
                part.end = std::max (next, part.start);
        }

        if (index == 0 && publishes)
            publishBlock (section, partFeel, lookupBeat, part.numSamples, part.sampleRate);

        // A later part's start is converted from beats to samples: 0.01 beat after the origin at
        // 24000 samples per beat is sample 240. The limit keeps a start rounded up to the block's
        // length on its last sample.
        part.firstSample = index == 0 ? span.firstSample
                                      : (int) juce::jlimit (0.0, (double) (part.numSamples - 1),
                                                            std::nearbyint ((part.start - part.origin) * samplesPerHostBeat));
        renderPart (section.playing, partFeel, part, midi);

        // Kept for the next block, whose first sliver may still belong to this pattern. Without a
        // position there is no known end to compare with, so the record is dropped.
        if (section.hasPosition && section.playing != nullptr)
            lastPart = PartPlayed { section.playing, partFeel, boundary };
        else
            lastPart.reset();

        // Written as a negated comparison so that a NaN, for which every ordered comparison is
        // false, also ends the loop.
        if (! (part.end < span.endBeat))
            break;

        part.start = part.end;
    }
}

void KadroAudioProcessor::publishBlock (const SectionSequencer::Result& section, const SectionSequencer::Feel& feel,
                                        double blockStart, int numSamples, double sampleRate)
{
    const double tempo = feel.speedMultiplier * hostBpm;
    const double start = feel.speedMultiplier * blockStart;
    scaledBeat.exchange (start);

    const double now = juce::Time::getMillisecondCounterHiRes();
    const double blockSeconds = numSamples / sampleRate;

    if (section.hasPosition)
    {
        auto record = section.position;
        // The playhead record gets the host's tempo without the speed, whereas the transport
        // record below gets the scaled one: at 120 bpm and speed 2 they hold 2 and 4 beats per
        // second. Both share one timestamp, so they describe the same moment.
        record.hostBeatsPerSecond = hostBpm / 60.0;
        record.blockSeconds = blockSeconds;
        record.timestampMs = now;
        playheadRecord.write (record);
    }
    else
    {
        playheadRecord.clear();
    }

    transportRecord.write ({ true, start, tempo / 60.0, blockSeconds, now });
}

void KadroAudioProcessor::renderPart (const PlayingPattern* pattern, const SectionSequencer::Feel& feel,
                                      BlockPart& part, juce::MidiBuffer& midi)
{
    // Beats and tempo are multiplied by the same speed, so the time in samples stays as it was:
    // twice as many beats pass at twice the tempo.
    const double m = feel.speedMultiplier;
    const double tempo = m * hostBpm;
    const auto overrides = playbackEngine.getNoteOverrideWords();

    // Without a playing pattern (no section to play) the edited engine's live pattern plays.
    const auto sounds = [&] (const HeldNote& held)
    {
        // A note may ring on only while its row still has hits and still sends that note on that
        // channel. A change of pattern, kit or override thus ends notes for which no note-off
        // would come any more.
        if (pattern != nullptr)
            return pattern->rowHasHits (held.row) && pattern->isRowOutputNote (held.row, held.note, held.channel, overrides);

        return patternEngine.rowHasHits (held.row) && patternEngine.isRowOutputNote (held.row, held.note, held.channel);
    };

    blockEvents.clear();

    if (pattern != nullptr)
        pattern->renderBlock (m * part.end, m * part.start, m * part.origin, feel.humanize, feel.drift, feel.chaos,
                              part.sampleRate, tempo, part.numSamples, part.muteMask, overrides, blockEvents);
    else
        patternEngine.renderBlock (m * part.end, m * part.start, m * part.origin, feel.humanize, feel.drift, feel.chaos,
                                   part.sampleRate, tempo, part.numSamples, part.muteMask, blockEvents);

    // Nothing of a later part goes before what an earlier part already sent (swing and
    // drift can move a note across the boundary), so note-offs never overtake note-ons.
    const int firstOffset = std::max (part.firstSample, part.lastOffset);

    // If an earlier part last wrote at sample 300, an event that swing placed at 250 moves to 300.
    // With a first offset of 0 there is nothing to raise.
    if (firstOffset > 0)
        for (int i = 0; i < blockEvents.size(); ++i)
            blockEvents[i].sampleOffset = std::max (blockEvents[i].sampleOffset, firstOffset);

    // Walked from the end, because removing an entry shifts those after it and a forward walk
    // would skip one. Notes of a muted row are ended here too, not just kept from starting.
    for (int i = heldNotes.size() - 1; i >= 0; --i)
    {
        const auto held = heldNotes[i];
        const bool keep = isInstrumentRow (held.row) && (part.muteMask & (1u << held.row)) == 0 && sounds (held);

        if (! keep)
        {
            addNoteOff (midi, held.channel, held.note, firstOffset);
            heldNotes.removeAt (i);
        }
    }

    mergeNoteEvents (blockEvents);

    for (const auto& event : blockEvents)
    {
        const int channel = juce::jlimit (1, 16, event.channel);
        const int note = juce::jlimit (0, 127, event.note);
        const int offset = juce::jlimit (0, juce::jmax (0, part.numSamples - 1), event.sampleOffset);

        // A note that already sounds is ended before it starts again, so each note-on has its own
        // note-off. The match is by channel and note, not by row, since two rows can send the same
        // note. An event of velocity 0 stops at the note-off.
        if (const int index = heldNotes.indexOf (channel, note); index >= 0)
        {
            addNoteOff (midi, channel, note, offset);
            heldNotes.removeAt (index);
        }

        if (event.velocity != 0)
        {
            addNoteOn (midi, channel, note, event.velocity, offset);
            heldNotes.add ({ event.row, note, channel });
        }

        part.lastOffset = std::max (part.lastOffset, offset);
    }
}

//==============================================================================
// Playback control

bool KadroAudioProcessor::isAutoAdvance() const
{
    // Steps 0 to count - 1 are the sections and the step after them is auto-advance: with three
    // sections, index 3 means advance.
    return sectionParameter != nullptr && sectionParameter->getIndex() >= patternEngine.getSectionCount();
}

bool KadroAudioProcessor::queueSection (int section)
{
    // The result tells the caller that auto-advance is on and that nothing was queued; a section
    // is queued only while one section loops.
    const bool autoAdvance = isAutoAdvance();

    if (! autoAdvance)
        sequencer.queuedSection.store (section, std::memory_order_relaxed);

    return autoAdvance;
}

void KadroAudioProcessor::setSectionPlaybackMode (int mode)
{
    const bool advance = mode == 1;
    auto project = patternEngine.getProject();
    project.sectionPlaybackMode = advance ? SongMode::SectionedProject::advanceSections
                                          : SongMode::SectionedProject::loopSection;
    // The count is taken before the project is moved into the engine, since afterwards this copy's
    // sections may no longer be there.
    const int sectionCount = (int) project.sections.size();
    patternEngine.setProject (std::move (project));

    sequencer.queuedAdvance.store (advance ? 1 : 0, std::memory_order_relaxed);

    // When looping starts, the parameter lands on the section playing now, so playback stays where
    // it is. A negative value there becomes section 0.
    moveSectionParameter (advance ? sectionCount : juce::jmax (0, sequencer.playingSection.load (std::memory_order_relaxed)));
}

void KadroAudioProcessor::moveSectionParameter (int index)
{
    if (sectionParameter == nullptr)
        return;

    // The gesture marks the change as one complete edit, so that a host recording automation can
    // take it like a knob being touched and released.
    sectionParameter->beginChangeGesture();
    sectionParameter->setValueNotifyingHost (sectionParameterValue (*sectionParameter, index));
    sectionParameter->endChangeGesture();
}

void KadroAudioProcessor::clearNoteOverrides()
{
    patternEngine.clearNoteOverrides();
    playbackEngine.clearNoteOverrides();
}

//==============================================================================
// Kits

bool KadroAudioProcessor::applyDeviceProfile (const juce::String& id, bool preserve, bool restore)
{
    const auto previous = patternEngine.getActiveProfileId();

    // Both engines reread the profiles before switching, so they look the id up in the same list.
    patternEngine.reloadProfiles (nullptr, true);
    playbackEngine.reloadProfiles (nullptr, true);

    if (! patternEngine.switchProfile (id, preserve, restore))
        return false;

    if (! playbackEngine.switchProfile (id, preserve, restore))
    {
        // Either both engines change kit or neither does: when the second refuses, the first goes
        // back to the kit it had. The note overrides are cleared only after both have succeeded.
        patternEngine.switchProfile (previous, false, preserve);
        return false;
    }

    clearNoteOverrides();
    return true;
}

void KadroAudioProcessor::tellHostStateChanged()
{
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void KadroAudioProcessor::finishKitChange (bool tellHost)
{
    markMcpChange (tellHost);
}

juce::Result KadroAudioProcessor::activateDeviceProfile (const juce::String& id)
{
    if (! applyDeviceProfile (id, false, false))
        return juce::Result::fail ("Could not activate the profile.");

    finishKitChange (true);
    return juce::Result::ok();
}

juce::Result KadroAudioProcessor::deleteDeviceProfile (const juce::String& id, const juce::String& expectedRevision, bool& conflict)
{
    conflict = false;

    if (! isWellFormedProfileRevision (expectedRevision))
        return juce::Result::fail ("Reload the profile before deleting it.");

    // Asked before the deletion, because afterwards the engine may have moved to another kit, and
    // the host needs telling only when the kit in use was the one removed.
    const bool wasActive = patternEngine.getActiveProfileId() == id;

    if (! patternEngine.deleteUserProfile (id, expectedRevision, &conflict))
        return juce::Result::fail (conflict ? "The profile changed elsewhere. Reload it before deleting."
                                            : "Could not delete the profile.");

    playbackEngine.reloadProfiles (nullptr, true);
    finishKitChange (wasActive);
    return juce::Result::ok();
}

juce::Result KadroAudioProcessor::saveEditedProfile (DeviceProfiles::DeviceProfile& edited, bool saveAsNew,
                                                     const juce::String& expectedRevision, bool& conflict)
{
    conflict = false;
    // All work is done on a copy, and edited is assigned only at the end, so every failure leaves
    // the caller's edits as they were.
    auto copy = edited;

    if (auto check = checkEditedProfile (copy); check.failed())
        return check;

    const DeviceProfileLibrary library;

    if (saveAsNew)
    {
        const auto nameTaken = [&library] (const juce::String& name)
        {
            for (const auto& kit : library.profiles)
                if (kit.name.equalsIgnoreCase (name))
                    return true;

            return false;
        };

        const auto base = copy.name;

        // Numbering starts at 2: if "Kit" and "Kit (2)" both exist, the new one becomes "Kit (3)".
        // Names are compared without regard to case.
        for (int k = 2; nameTaken (copy.name); ++k)
        {
            const auto suffix = " (" + juce::String (k) + ")";
            auto trimmedBase = base;

            // The limit counts UTF-8 bytes including the suffix, but whole characters are dropped,
            // so a character of several bytes is not cut in half. Each try starts again from the
            // full base name, so shortening does not add up.
            while (trimmedBase.isNotEmpty() && trimmedBase.getNumBytesAsUTF8() + suffix.getNumBytesAsUTF8() > maxProfileTextBytes)
                trimmedBase = trimmedBase.dropLastCharacters (1);

            copy.name = trimmedBase + suffix;
        }

        do
            copy.id = "user_" + juce::Uuid().toDashedString().removeCharacters ("-").toLowerCase();
        while (library.findProfile (copy.id) != nullptr);
    }
    else
    {
        const auto* stored = library.findProfile (copy.id);

        if (stored != nullptr && stored->isFactory)
            return juce::Result::fail ("Factory profiles are read-only. Save a personal kit copy.");

        if (! isWellFormedProfileRevision (expectedRevision))
            return juce::Result::fail ("Reload the profile before saving it.");

        // A kit that vanished from the library counts as a conflict, which lets the caller tell it
        // from a failed write.
        if (stored == nullptr)
        {
            conflict = true;
            return juce::Result::fail ("The profile was removed. Your edits have been kept.");
        }
    }

    const bool isActive = patternEngine.getActiveProfileId() == copy.id;
    // Stays true when the library has no stored kit to compare with. Otherwise only a real
    // difference in a row's channel counts, and a row without an instrument is taken as channel 1
    // on both sides.
    bool channelsChanged = true;

    if (const auto* stored = library.findProfile (copy.id))
    {
        channelsChanged = false;

        for (int row = 0; row < numInstrumentRows; ++row)
        {
            const auto channelOf = [row] (const DeviceProfiles::DeviceProfile& kit)
            {
                const auto found = kit.instruments.find (row);
                return found != kit.instruments.end() ? found->second.channel : 1;
            };

            channelsChanged = channelsChanged || channelOf (copy) != channelOf (*stored);
        }
    }

    if (! patternEngine.saveUserProfile (copy, saveAsNew ? juce::String() : expectedRevision, &conflict, saveAsNew))
        return juce::Result::fail (conflict ? "The profile changed elsewhere. Your edits have been kept."
                                            : "Could not write the profile. Your edits have been kept.");

    // The flag is false only when the kit in use has changed a channel. A kit saved as new has a
    // fresh id and is not active yet, so it gets true here.
    playbackEngine.reloadProfiles (nullptr, ! (isActive && channelsChanged));

    if (saveAsNew)
    {
        const auto previous = patternEngine.getActiveProfileId();
        patternEngine.reloadProfiles (nullptr, true);
        playbackEngine.reloadProfiles (nullptr, true);

        bool switched = patternEngine.switchProfile (copy.id, false, false);

        if (switched && ! playbackEngine.switchProfile (copy.id, false, false))
        {
            patternEngine.switchProfile (previous, false, false);
            switched = false;
        }

        if (! switched)
        {
            // A new kit that cannot be activated is deleted again, so that a failed save leaves no
            // extra kit in the list and another try does not find its name taken.
            patternEngine.deleteUserProfile (copy.id, copy.getRevision());
            playbackEngine.reloadProfiles (nullptr, true);
            return juce::Result::fail ("Could not activate the new profile. Your edits have been kept.");
        }

        clearNoteOverrides();
    }

    edited = copy;
    finishKitChange (saveAsNew || isActive);
    return juce::Result::ok();
}

bool KadroAudioProcessor::setNoteOverride (int row, int note, int channel)
{
    if (! isInstrumentRow (row) || note < 0 || note > 127 || channel < 1 || channel > 16)
        return false;

    // Both calls are made before their results are combined; written directly with &&, a refusal
    // by the first engine would skip the second.
    const bool edited = patternEngine.setNoteOverride (row, note, channel);
    const bool playback = playbackEngine.setNoteOverride (row, note, channel);
    return edited && playback;
}

void KadroAudioProcessor::refreshDeviceProfileList()
{
    const auto fingerprint = computeProfileFolderFingerprint();

    // Version 0 means that the list has not been read yet, so the first call loads it whatever the
    // fingerprint is. After that the folder is read in full only when its fingerprint differs, and
    // the version goes up each time.
    if (deviceProfileListVersion == 0 || fingerprint != cachedProfileFingerprint)
    {
        cachedDeviceProfiles = DeviceProfileLibrary().profiles;
        cachedProfileFingerprint = fingerprint;
        ++deviceProfileListVersion;
    }
}

std::vector<DeviceProfiles::DeviceProfile> KadroAudioProcessor::getDeviceProfiles()
{
    refreshDeviceProfileList();
    return cachedDeviceProfiles;
}

uint64_t KadroAudioProcessor::getDeviceProfileListVersion()
{
    refreshDeviceProfileList();
    return deviceProfileListVersion;
}

//==============================================================================
// Host state and portable projects

void KadroAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const juce::ScopedLock sl (hostCallLock);
    HostState::writeState (*this, destination);
}

void KadroAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock sl (hostCallLock);
    HostState::readState (*this, data, sizeInBytes);
    // Counted even when the block is refused, because readState has cleared the note overrides by
    // then.
    projectChangeCounter.fetch_add (1);
}

juce::var KadroAudioProcessor::getPortableProject() const
{
    return portableProjectToJson (patternEngine.getProject());
}

juce::Result KadroAudioProcessor::validatePortableProject (const juce::var& project) const
{
    // The leading :: is needed: inside the class the bare name means this method, which would call
    // itself.
    return ::validatePortableProject (project);
}

juce::Result KadroAudioProcessor::applyPortableProject (const juce::var& project)
{
    return installPreparedProject (preparePortableProject (project));
}

juce::Result KadroAudioProcessor::restorePortableProject (const juce::var& project)
{
    return installPreparedProject (prepareOwnPortableProject (project));
}

juce::Result KadroAudioProcessor::installPreparedProject (const PreparedPortableProject& prepared)
{
    // The project is fully prepared before anything is touched, so a refused one leaves the
    // engine, the parameters and the overrides unchanged.
    if (prepared.result.failed())
        return prepared.result;

    // Read before the steps below start to alter the engine, and handed on when the new project
    // goes in.
    const auto routing = EngineRouting::of (patternEngine);
    // The engine's fill goes off before its parameter does, so when followFillParameter sees the
    // parameter change, the two already agree.
    patternEngine.setChaoticFill (false);
    clearNoteOverrides();

    // Every switch moves with the host (and the parameter tree) told: a value set quietly
    // would leave the tree on the old one, and a later state restore would skip it.
    const auto move = [this] (const char* id, float plainValue)
    {
        if (auto* parameter = parameters.getParameter (id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
            parameter->endChangeGesture();
        }
    };

    move (ParameterIds::fillMode, 0.0f);

    const auto& section = prepared.activeSection();

    move (ParameterIds::speed, (float) std::clamp (section.speedIndex, 0, 4));
    move (ParameterIds::humanize, std::clamp (section.humanize, 0.0f, 1.0f));
    move (ParameterIds::drift, std::clamp (section.drift, 0.0f, 1.0f));
    move (ParameterIds::chaos, std::clamp (section.chaos, 0.0f, 1.0f));

    installPortableProject (patternEngine, prepared, routing);

    // The "Section" steps are counted from the engine's sections, so it moves only once the
    // new song is in: moved before, a value for the old count would land on another step.
    const bool advance = prepared.project.sectionPlaybackMode == SongMode::SectionedProject::advanceSections;
    moveSectionParameter (advance ? (int) prepared.project.sections.size() : prepared.activeSectionIndex);

    // The patterns now come from the project, so no library pattern is selected. The loaded
    // project is also the new saved state, hence the cleared dirty flag and baseline.
    selectedPatternIndex = -1;
    selectedSongSlotIndex = 0;
    activeSectionName = section.name;
    projectDirty = false;
    dirtyBaseline.reset();
    sequencer.requestRestart();
    projectChangeCounter.fetch_add (1);
    return juce::Result::ok();
}

juce::File exportSectionMidi (const KadroAudioProcessor& processor, const juce::File& folder, int row, bool held)
{
    return exportSectionMidi (processor.patternEngine, folder, row, held);
}

void KadroAudioProcessor::setIHostApplication (Steinberg::FUnknown* host)
{
    telemetryHostContext.setIHostApplication (host);
}

juce::String KadroAudioProcessor::hostNameForTelemetry() const
{
    // The standalone build has no host to ask. A VST3 host is asked through its context first, and
    // an empty answer falls back to JUCE's detection, which the other formats use directly.
    if (wrapperType == wrapperType_Standalone)
        return "Standalone";

    if (wrapperType == wrapperType_VST3)
        if (auto name = telemetryHostContext.getHostName(); name.isNotEmpty())
            return name;

    return juce::PluginHostType().getHostDescription();
}

juce::String KadroAudioProcessor::pluginFormatName (WrapperType type)
{
    switch (type)
    {
        case wrapperType_VST:         return "vst";
        case wrapperType_VST3:        return "vst3";
        case wrapperType_AudioUnit:   return "au";
        case wrapperType_AudioUnitv3: return "auv3";
        case wrapperType_AAX:         return "aax";
        case wrapperType_Standalone:  return "standalone";
        case wrapperType_Unity:       return "unity";
        case wrapperType_LV2:         return "lv2";
        case wrapperType_Undefined:
        default:                      return "unknown";
    }
}

void KadroAudioProcessor::requestTelemetrySend()   { telemetryClient.requestSend(); }
void KadroAudioProcessor::forceTelemetrySend()     { telemetryClient.forceSend(); }
void KadroAudioProcessor::startUpdateCheck()       { updateChecker.start(); }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller, JUCE's wrapper for the plug-in format, owns the processor and deletes it.
    return new KadroAudioProcessor();
}
