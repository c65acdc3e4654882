#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

#include "core/EngineTestSupport.h"
#include "core/HostState.h"
#include "core/KadroAudioProcessor.h"
#include "core/ParameterLayout.h"
#include "core/PortableProjectApply.h"
#include "data/PortableProjectValidation.h"
#include "kit/platform/SafeJson.h"
#include "data/SectionsJson.h"

namespace
{
const juce::File fixtures = juce::File (KADRO_TEST_FIXTURES).getChildFile ("state");

/** Every processor here reads kits and patterns from a temporary per-user folder. */
class HostStateTest : public ::testing::Test
{
protected:
    KitTestFolder folder;

    static juce::MemoryBlock stateOf (KadroAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    static juce::String xmlTextOf (const juce::MemoryBlock& block)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml != nullptr ? xml->toString() : juce::String();
    }

    static juce::MemoryBlock blockOfXml (const juce::String& xmlText)
    {
        const auto xml = juce::parseXML (xmlText);
        EXPECT_NE (xml, nullptr);
        juce::MemoryBlock block;
        if (xml != nullptr)
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    static juce::MemoryBlock fixture (const char* name)
    {
        return blockOfXml (fixtures.getChildFile (name).loadFileAsString());
    }

    static void load (KadroAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    /** Loads the block on a thread of its own while this one waits, for at most a generous
        bound: a read that never ends fails here instead of hanging the run. A stuck thread
        cannot be stopped, so it keeps the processor and the block for as long as it runs. */
    static bool loadsWithinBound (std::shared_ptr<KadroAudioProcessor> processor, const juce::MemoryBlock& block)
    {
        struct Load
        {
            std::mutex lock;
            std::condition_variable finished;
            bool done = false;
        };

        auto shared = std::make_shared<Load>();

        std::thread ([shared, processor, block]
        {
            load (*processor, block);
            const std::lock_guard<std::mutex> guard (shared->lock);
            shared->done = true;
            shared->finished.notify_all();
        }).detach();

        std::unique_lock<std::mutex> guard (shared->lock);
        return shared->finished.wait_for (guard, std::chrono::minutes (2), [&] { return shared->done; });
    }

    static float plain (KadroAudioProcessor& processor, const char* id)
    {
        auto* parameter = processor.parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    static void setPlain (KadroAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    static juce::var parsed (const juce::String& text)
    {
        juce::var value;
        EXPECT_TRUE (SafeJson::parse (text, value).wasOk());
        return value;
    }

    /** A state of unsaved edits whose song document holds count sections named "S1", "S2",
        ..., each of one pattern, and whose baseline (when baselineCount is above 0) holds
        baselineCount. The XML is written by hand: a large song would otherwise cost seconds. */
    static juce::MemoryBlock stateWithSections (int count, int baselineCount = 0)
    {
        const auto payload = [] (int sections)
        {
            juce::MemoryOutputStream text;
            text << "{&quot;sections&quot;: [";
            for (int i = 1; i <= sections; ++i)
                text << (i > 1 ? "," : "") << "{&quot;name&quot;: &quot;S" << i << "&quot;, &quot;sequence&quot;: "
                     << "[{&quot;name&quot;: &quot;P&quot;, &quot;instruments&quot;: {&quot;BD&quot;: &quot;x...&quot;}}]}";
            text << "]}";
            return text.toString();
        };

        auto xml = "<KadroState patternBufferDirty=\"1\"><SectionedProject jsonPayload=\"" + payload (count) + "\"/>";
        if (baselineCount > 0)
            xml += "<DirtyProjectBaseline jsonPayload=\"" + payload (baselineCount) + "\"/>";

        return blockOfText (xml + "</KadroState>");
    }

    /** XML text in JUCE's state wrapper, as copyXmlToBinary lays it out, without JUCE's parser
        (whose time grows with the square of a long attribute's length). */
    static juce::MemoryBlock blockOfText (const juce::String& xmlText)
    {
        const auto length = (juce::uint32) xmlText.getNumBytesAsUTF8();
        juce::MemoryBlock block ("VC2!", 4);
        block.append (&length, 4);
        block.append (xmlText.toRawUTF8(), length + 1);
        return block;
    }

    /** A name of maxPortableNameBytes bytes that grows most when written: each '"' becomes
        six bytes in XML and seven as JSON inside XML. */
    static juce::String longestName (int number)
    {
        const auto digits = juce::String (number).paddedLeft ('0', 3);
        return juce::String::repeatedString ("\"", maxPortableNameBytes - digits.length()) + digits;
    }

    /** The largest pattern the editor makes: six rows of 32 steps, each a group of nine
        sub-hits; a chance on every step; every row routed to all 128 notes. */
    static Kadro::PatternData largestPattern (int number)
    {
        Kadro::PatternData pattern;
        pattern.name = longestName (number);
        pattern.section = longestName (number + 1);
        pattern.tags = { "Kick and Snare" };
        pattern.repeatCount = 8;

        std::vector<int> everyNote (128);
        std::iota (everyNote.begin(), everyNote.end(), 0);

        for (int row = 0; row < numInstrumentRows; ++row)
        {
            pattern.instruments[row] = juce::String::repeatedString ("[agxagxagx]", maxStepsPerRow);
            pattern.probabilities[row] = std::vector<int> ((size_t) maxStepsPerRow, 100);
            pattern.probabilities[row].back() = 95;
            pattern.note_layers[row] = everyNote;
            pattern.note_mappings[row] = 0;
        }

        return pattern;
    }

    /** 32 sections of 16 of the largest patterns, every name at its longest. */
    static SongMode::SectionedProject largestSong()
    {
        SongMode::SectionedProject song;

        for (int s = 0; s < SongMode::maxSections; ++s)
        {
            SongMode::Section section;
            section.name = longestName (s);
            section.speedIndex = 4;
            section.humanize = section.drift = section.chaos = 1.0f;   // stored as whole percents
            section.repeatCount = 8;

            for (int p = 0; p < 16; ++p)
                section.sequence.push_back (largestPattern (s * 16 + p));

            song.sections.push_back (std::move (section));
        }

        song.activeSectionIndex = SongMode::maxSections - 1;
        return song;
    }

    /** A two-section song as portableProjectToJson writes it. */
    static juce::String portableText (int activeSection = 1, bool advance = true)
    {
        auto groove = patternWithRows ({ { BD, "x...x...x...x..." }, { SN, "....a..g.[gx]..a..3" }, { CH, "x.x.x.x.x.x.x.x." } }, "Groove", {});
        groove.repeatCount = 2;
        groove.probabilities[CH] = { 100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 0 };

        SongMode::Section intro;
        intro.name = "Intro";
        intro.speedIndex = 1;
        intro.humanize = 0.2f;
        intro.sequence = { patternWithRows ({ { BD, "x...x...x...x..." } }, "Kick In", {}) };

        SongMode::Section verse;
        verse.name = "Verse";
        verse.repeatCount = 3;
        verse.speedIndex = 3;
        verse.drift = 0.1f;
        verse.chaos = 0.4f;
        verse.sequence = { groove, patternWithRows ({ { SN, "....x...xxxx3333" } }, "Fill", {}) };

        SongMode::Section outro = intro;
        outro.name = "Outro";

        SongMode::SectionedProject song;
        song.sections = { intro, verse, outro };
        song.activeSectionIndex = activeSection;
        song.sectionPlaybackMode = advance ? SongMode::SectionedProject::advanceSections : SongMode::SectionedProject::loopSection;
        return SafeJson::toJsonText (portableProjectToJson (song), true);
    }
};
} // namespace

//==============================================================================
// Portable projects through the processor

TEST_F (HostStateTest, PortableProjectApplyThenExportGivesTheSameText)
{
    KadroAudioProcessor processor;
    const auto text = portableText();

    const auto applied = processor.applyPortableProject (parsed (text));
    ASSERT_TRUE (applied.wasOk()) << applied.getErrorMessage();
    EXPECT_EQ (SafeJson::toJsonText (processor.getPortableProject(), true), text);
}

TEST_F (HostStateTest, ApplyMovesParametersAndStateAndKeepsTheRouting)
{
    KadroAudioProcessor processor;
    ASSERT_TRUE (processor.activateDeviceProfile ("tr8s").wasOk());
    processor.patternEngine.setOctaveOffset (-2);
    processor.patternEngine.setRowChannel (SN, 7);
    processor.patternEngine.loadPattern (patternWithRows ({ { BD, "x...x...x...x..." } }));
    ASSERT_TRUE (processor.patternEngine.setChaoticFill (true));
    setPlain (processor, ParameterIds::fillMode, 1.0f);
    ASSERT_TRUE (processor.setNoteOverride (BD, 50, 2));
    processor.selectedPatternIndex = 12;
    processor.selectedSongSlotIndex = 3;
    processor.projectDirty = true;
    processor.dirtyBaseline = processor.patternEngine.getProject();
    const auto routingBefore = EngineRouting::of (processor.patternEngine);
    const auto counterBefore = processor.projectChangeCounter.load();

    // Three sections in advance mode: "Section" stands on "Auto-Advance", the feel of "Verse".
    ASSERT_TRUE (processor.applyPortableProject (parsed (portableText (1, true))).wasOk());

    EXPECT_EQ (processor.projectChangeCounter.load(), counterBefore + 1);
    EXPECT_TRUE (processor.isAutoAdvance());
    EXPECT_FLOAT_EQ (plain (processor, ParameterIds::speed), 3.0f);
    EXPECT_NEAR (plain (processor, ParameterIds::drift), 0.1f, 1.0e-6);
    EXPECT_NEAR (plain (processor, ParameterIds::chaos), 0.4f, 1.0e-6);
    EXPECT_FLOAT_EQ (plain (processor, ParameterIds::humanize), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, ParameterIds::fillMode), 0.0f);
    EXPECT_FALSE (processor.patternEngine.isChaoticFillOn());
    EXPECT_FALSE (processor.patternEngine.isRowOutputNote (BD, 50, 2)) << "note overrides are cleared";

    const auto routingAfter = EngineRouting::of (processor.patternEngine);
    EXPECT_EQ (routingAfter.kitId, "tr8s");
    EXPECT_EQ (routingAfter.octaveOffset, -2);
    EXPECT_EQ (routingAfter.variants, routingBefore.variants);
    EXPECT_EQ (routingAfter.rowChannels, routingBefore.rowChannels);

    EXPECT_EQ (processor.selectedPatternIndex, -1);
    EXPECT_EQ (processor.selectedSongSlotIndex, 0);
    EXPECT_EQ (processor.activeSectionName, "Verse");
    EXPECT_FALSE (processor.projectDirty);
    EXPECT_FALSE (processor.dirtyBaseline.has_value());
    EXPECT_EQ (processor.sequencer.playingSection.load(), -1);
    EXPECT_EQ (processor.sequencer.playingPattern.load(), -1);
}

TEST_F (HostStateTest, FillSwitchedOffByAnApplyStaysOffInTheSong)
{
    // The apply turns the fill switch off without telling the host; the saved song must not
    // bring it back on when the project is reopened.
    juce::MemoryBlock saved;
    {
        KadroAudioProcessor processor;
        processor.patternEngine.loadPattern (patternWithRows ({ { BD, "x...x...x...x..." } }));
        ASSERT_TRUE (processor.patternEngine.setChaoticFill (true));
        setPlain (processor, ParameterIds::fillMode, 1.0f);
        ASSERT_TRUE (processor.applyPortableProject (parsed (portableText())).wasOk());
        saved = stateOf (processor);
    }

    KadroAudioProcessor fresh;
    load (fresh, saved);
    EXPECT_FLOAT_EQ (plain (fresh, ParameterIds::fillMode), 0.0f);
    EXPECT_FALSE (fresh.patternEngine.isChaoticFillOn());
}

TEST_F (HostStateTest, FillSwitchTreeAndEngineAgreeAfterEveryPath)
{
    KadroAudioProcessor processor;
    processor.patternEngine.loadPattern (patternWithRows ({ { BD, "x...x...x...x..." } }));

    // host automation: the tree takes the value on the message thread, the engine follows
    setPlain (processor, ParameterIds::fillMode, 1.0f);
    processor.parameters.copyState();
    EXPECT_TRUE (processor.patternEngine.isChaoticFillOn());
    const auto fillOn = stateOf (processor);

    // an apply switches it off; restoring a state with the fill on brings it back on
    ASSERT_TRUE (processor.applyPortableProject (parsed (portableText())).wasOk());
    EXPECT_FLOAT_EQ (plain (processor, ParameterIds::fillMode), 0.0f);
    EXPECT_FALSE (processor.patternEngine.isChaoticFillOn());

    load (processor, fillOn);
    EXPECT_FLOAT_EQ (plain (processor, ParameterIds::fillMode), 1.0f);
    EXPECT_TRUE (processor.patternEngine.isChaoticFillOn());
    EXPECT_EQ (processor.parameters.copyState().getChildWithProperty ("id", ParameterIds::fillMode).getProperty ("value"), juce::var (1.0f));

    setPlain (processor, ParameterIds::fillMode, 0.0f);
    processor.parameters.copyState();
    EXPECT_FALSE (processor.patternEngine.isChaoticFillOn());

    // a pattern without rows cannot hold the fill: the switch goes back off
    processor.patternEngine.loadPattern (Kadro::PatternData {});
    setPlain (processor, ParameterIds::fillMode, 1.0f);
    processor.parameters.copyState();
    EXPECT_FALSE (processor.patternEngine.isChaoticFillOn());
    EXPECT_FLOAT_EQ (plain (processor, ParameterIds::fillMode), 0.0f);
}

TEST_F (HostStateTest, SongSavedOnAutoAdvanceReopensAdvancing)
{
    juce::MemoryBlock saved;
    {
        KadroAudioProcessor processor;
        ASSERT_TRUE (processor.applyPortableProject (parsed (portableText (1, true))).wasOk());
        ASSERT_TRUE (processor.isAutoAdvance());
        saved = stateOf (processor);
    }

    KadroAudioProcessor fresh;
    load (fresh, saved);
    EXPECT_TRUE (fresh.isAutoAdvance());
    EXPECT_EQ (fresh.patternEngine.getSectionPlaybackMode(), SongMode::SectionedProject::advanceSections);
    EXPECT_EQ (fresh.activeSectionName, "Verse");
    EXPECT_EQ (xmlTextOf (stateOf (fresh)), xmlTextOf (saved));
}

TEST_F (HostStateTest, LiteralGreaterThanInsideAnAttributeIsRead)
{
    // Other tools may write '>' in a value as it is; JUCE's parser reads it as text.
    juce::MemoryBlock saved;
    {
        KadroAudioProcessor processor;
        ASSERT_TRUE (processor.applyPortableProject (parsed (portableText (1, false))).wasOk());
        auto project = processor.patternEngine.getProject();
        project.sections[1].name = "Verse > Chorus";
        processor.patternEngine.setProject (project);
        saved = stateOf (processor);
    }

    auto text = xmlTextOf (saved);
    ASSERT_TRUE (text.contains ("&gt;"));
    text = text.replace ("&gt;", ">");

    const auto raw = text.toStdString();
    juce::MemoryBlock block ("VC2!", 4);
    const auto length = (juce::uint32) raw.size() + 1;
    block.append (&length, 4);
    block.append (raw.data(), raw.size() + 1);

    KadroAudioProcessor fresh;
    load (fresh, block);
    EXPECT_EQ (fresh.patternEngine.getSectionName (1), "Verse > Chorus");
    EXPECT_EQ (fresh.activeSectionName, "Verse > Chorus");
}

TEST_F (HostStateTest, ApplyInLoopModeStandsOnTheActiveSectionOfTheNewSong)
{
    // The default song has one section: a step counted before the new song is in would
    // land on "Auto-Advance" instead of the third section.
    KadroAudioProcessor processor;
    ASSERT_EQ (processor.patternEngine.getSectionCount(), 1);

    ASSERT_TRUE (processor.applyPortableProject (parsed (portableText (2, false))).wasOk());

    EXPECT_FALSE (processor.isAutoAdvance());
    EXPECT_EQ (processor.sectionParameter->getIndex(), 2);
    EXPECT_EQ (processor.activeSectionName, "Outro");
}

TEST_F (HostStateTest, RefusedPortableProjectChangesNothing)
{
    KadroAudioProcessor processor;
    const auto songBefore = processor.patternEngine.getProject();
    const auto counterBefore = processor.projectChangeCounter.load();

    auto project = parsed (portableText());
    project["sections"][1].getDynamicObject()->setProperty ("tags", juce::var());

    EXPECT_EQ (processor.validatePortableProject (project).getErrorMessage(), "Kadro section 2 contains unsupported fields");
    EXPECT_EQ (processor.applyPortableProject (project).getErrorMessage(), "Kadro section 2 contains unsupported fields");
    EXPECT_EQ (processor.applyPortableProject (juce::var (3)).getErrorMessage(), "Portable Kadro project must be an object");
    EXPECT_EQ (processor.patternEngine.getProject(), songBefore);
    EXPECT_EQ (processor.projectChangeCounter.load(), counterBefore);
}

TEST_F (HostStateTest, ExportForwardsTheEditedSection)
{
    KadroAudioProcessor processor;
    ASSERT_TRUE (processor.applyPortableProject (parsed (portableText (0, false))).wasOk());

    const auto out = folder.base.getChildFile ("export");
    ASSERT_TRUE (out.createDirectory());
    const auto file = exportSectionMidi (processor, out, -1, false);
    EXPECT_EQ (file.getFileName(), "Intro.mid");
    EXPECT_TRUE (file.existsAsFile());
}

//==============================================================================
// Round trip

TEST_F (HostStateTest, SavedStateRestoresEverythingOnAFreshInstance)
{
    juce::MemoryBlock saved;
    SongMode::SectionedProject song, baseline;
    EngineRouting routing;
    std::map<juce::String, float> values;
    juce::String liveName;

    {
        KadroAudioProcessor processor;
        ASSERT_TRUE (processor.applyPortableProject (parsed (portableText (1, false))).wasOk());
        ASSERT_TRUE (processor.activateDeviceProfile ("tr8s").wasOk());
        processor.patternEngine.setOctaveOffset (2);
        processor.patternEngine.setRowChannel (SN, 5);
        processor.patternEngine.selectRowNote (BD, processor.patternEngine.getRowCandidateNotes().at (BD).back());
        setPlain (processor, ParameterIds::humanize, 0.35f);
        setPlain (processor, ParameterIds::mutes[(size_t) CH], 1.0f);
        processor.patternEngine.loadPattern (patternWithRows ({ { SN, "....x.......x..." } }, "Live Edit", "Tests"));
        processor.selectedPatternIndex = 7;
        processor.selectedSongSlotIndex = 1;
        processor.projectDirty = true;
        baseline = processor.patternEngine.getProject();
        baseline.sections[0].name = "Before the edit";
        processor.dirtyBaseline = baseline;

        song = processor.patternEngine.getProject();
        routing = EngineRouting::of (processor.patternEngine);
        liveName = processor.patternEngine.getLivePattern().name;

        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                values[ranged->getParameterID()] = ranged->getValue();

        saved = stateOf (processor);
    }

    KadroAudioProcessor fresh;
    const auto counterBefore = fresh.projectChangeCounter.load();
    load (fresh, saved);

    EXPECT_EQ (fresh.projectChangeCounter.load(), counterBefore + 1);
    EXPECT_EQ (fresh.patternEngine.getProject(), song);

    const auto restored = EngineRouting::of (fresh.patternEngine);
    EXPECT_EQ (restored.kitId, "tr8s");
    EXPECT_EQ (restored.octaveOffset, 2);
    EXPECT_EQ (restored.variants, routing.variants);
    EXPECT_EQ (restored.rowChannels, routing.rowChannels);
    EXPECT_EQ (fresh.patternEngine.getLivePattern().name, liveName);

    for (auto* parameter : fresh.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            EXPECT_FLOAT_EQ (ranged->getValue(), values[ranged->getParameterID()]) << ranged->getParameterID();
        }
    }

    EXPECT_EQ (fresh.sectionParameter->getIndex(), 1) << "\"Section\" stands on the active section";
    EXPECT_EQ (fresh.activeSectionName, "Verse");
    EXPECT_EQ (fresh.selectedPatternIndex, 7);
    EXPECT_EQ (fresh.selectedSongSlotIndex, 1);
    EXPECT_TRUE (fresh.projectDirty);
    ASSERT_TRUE (fresh.dirtyBaseline.has_value());
    EXPECT_EQ (fresh.dirtyBaseline->sections[0].name, "Before the edit");

    // What the fresh instance writes is what it read.
    EXPECT_EQ (xmlTextOf (stateOf (fresh)), xmlTextOf (saved));
}

TEST_F (HostStateTest, ChaoticFillComesBackOnItsBasePattern)
{
    juce::MemoryBlock saved;
    {
        KadroAudioProcessor processor;
        processor.patternEngine.loadPattern (patternWithRows ({ { BD, "x...x...x...x..." }, { SN, "....x.......x..." } }, "Base", "Tests"));
        ASSERT_TRUE (processor.patternEngine.setChaoticFill (true));
        setPlain (processor, ParameterIds::fillMode, 1.0f);
        saved = stateOf (processor);
    }

    KadroAudioProcessor fresh;
    load (fresh, saved);

    EXPECT_TRUE (fresh.patternEngine.isChaoticFillOn());
    ASSERT_TRUE (fresh.patternEngine.getFillBasePattern().has_value());
    EXPECT_EQ (fresh.patternEngine.getFillBasePattern()->name, "Base");
    EXPECT_EQ (fresh.patternEngine.getFillBasePattern()->instruments.at (SN), "....x.......x...");
}

TEST_F (HostStateTest, TheLargestStateKadroWritesRestoresExactly)
{
    // The song twice (the project and the unsaved-edit baseline), a live pattern, a fill
    // base and the active section's chain, every row's variant list full: the largest state
    // the plug-in writes. It must restore whole, and leave the size limit room to spare.
    juce::MemoryBlock saved;
    const auto song = largestSong();
    {
        KadroAudioProcessor processor;
        std::map<int, std::vector<int>> everyNote;
        HostState::collectNoteRouting (everyNote, song);
        processor.patternEngine.ensureLayerVariants (everyNote);
        processor.patternEngine.setProject (song);
        processor.patternEngine.loadPattern (largestPattern (1000));
        ASSERT_TRUE (processor.patternEngine.setChaoticFill (true));
        setPlain (processor, ParameterIds::fillMode, 1.0f);
        processor.selectedPatternIndex = 7;
        processor.selectedSongSlotIndex = 15;
        processor.projectDirty = true;
        processor.dirtyBaseline = song;
        saved = stateOf (processor);
    }

    RecordProperty ("stateBytes", (int) saved.getSize());
    EXPECT_LE (saved.getSize() * 3 / 2, HostState::maxXmlBytes);

    KadroAudioProcessor fresh;
    ASSERT_TRUE (HostState::readState (fresh, saved.getData(), (int) saved.getSize()));
    EXPECT_EQ (fresh.patternEngine.getProject(), song);
    ASSERT_TRUE (fresh.dirtyBaseline.has_value());
    EXPECT_EQ (*fresh.dirtyBaseline, song);
    EXPECT_TRUE (fresh.patternEngine.isChaoticFillOn());
    EXPECT_EQ (fresh.selectedSongSlotIndex, 15);
    EXPECT_EQ (stateOf (fresh), saved);
}

//==============================================================================
// Older layouts

TEST_F (HostStateTest, OlderFeelAttributesSetTheParameters)
{
    KadroAudioProcessor processor;
    load (processor, fixture ("older-attributes.xml"));

    EXPECT_NEAR (plain (processor, ParameterIds::humanize), 0.3f, 1.0e-6);
    EXPECT_NEAR (plain (processor, ParameterIds::drift), 0.5f, 1.0e-6);
    EXPECT_NEAR (plain (processor, ParameterIds::chaos), 0.25f, 1.0e-6);
    EXPECT_EQ (processor.patternEngine.getOctaveOffset(), 1);

    // No song document and no chain: one section "Section 1" at speed index 2 with the live pattern.
    const auto song = processor.patternEngine.getProject();
    ASSERT_EQ (song.sections.size(), 1u);
    EXPECT_EQ (song.sections[0].name, "Section 1");
    EXPECT_EQ (song.sections[0].speedIndex, 2);
    ASSERT_EQ (song.sections[0].sequence.size(), 1u);
    EXPECT_EQ (song.sections[0].sequence[0].name, "Old Groove");
    EXPECT_EQ (processor.patternEngine.getLivePattern().instruments.at (SN), "....x.......x...");
    EXPECT_EQ (processor.activeSectionName, "Section 1");
}

TEST_F (HostStateTest, OlderMidiMappingsSelectTheirNotes)
{
    KadroAudioProcessor processor;
    load (processor, fixture ("midi-mappings.xml"));

    const auto library = processor.patternEngine.getLibraryPattern (3);
    ASSERT_TRUE (library.has_value());

    // The library pattern is the grid's pattern and the section's only pattern.
    const auto song = processor.patternEngine.getProject();
    ASSERT_EQ (song.sections.size(), 1u);
    EXPECT_EQ (song.sections[0].name, "Groove");
    ASSERT_EQ (song.sections[0].sequence.size(), 1u);
    EXPECT_EQ (song.sections[0].sequence[0].name, library->name);
    EXPECT_EQ (processor.patternEngine.getLivePattern().name, library->name);

    EXPECT_EQ (processor.patternEngine.getSelectedVariants (BD), std::vector<int> { 35 });
    EXPECT_EQ (processor.patternEngine.getSelectedVariants (SN), std::vector<int> { 40 });
    EXPECT_EQ (processor.patternEngine.getRowChannel (BD), 3);
    EXPECT_EQ (processor.patternEngine.getRowChannel (SN), 10) << "channel 17 is skipped";
}

TEST_F (HostStateTest, OlderSongChainOfStepsTakesTheFirstSixteenWithoutRepeats)
{
    KadroAudioProcessor processor;
    load (processor, fixture ("song-chain-steps.xml"));

    const auto three = processor.patternEngine.getLibraryPattern (3);
    const auto five = processor.patternEngine.getLibraryPattern (5);
    ASSERT_TRUE (three.has_value() && five.has_value());

    const auto chain = processor.patternEngine.getActiveSectionChain();
    ASSERT_EQ (chain.size(), 2u);
    EXPECT_EQ (chain[0].name, three->name);
    EXPECT_EQ (chain[1].name, five->name);
    EXPECT_EQ (processor.activeSectionName, "Song");
    EXPECT_EQ (processor.selectedSongSlotIndex, 1);
}

TEST_F (HostStateTest, OlderFlagsFindTheirNotesInTheLivePattern)
{
    KadroAudioProcessor processor;
    load (processor, fixture ("older-flags.xml"));

    auto kick = processor.patternEngine.getSelectedVariants (BD);
    std::sort (kick.begin(), kick.end());
    EXPECT_EQ (kick, (std::vector<int> { 35, 36 }));

    // "200" and "x5" are no notes: the flag that was on selects nothing.
    EXPECT_TRUE (processor.patternEngine.getSelectedVariants (SN).empty());
}

//==============================================================================
// Edge cases and hostile blocks

TEST_F (HostStateTest, SongSlotBeyondTheChainFallsBackToTheFirst)
{
    juce::MemoryBlock saved;
    {
        KadroAudioProcessor processor;
        ASSERT_TRUE (processor.applyPortableProject (parsed (portableText (1, false))).wasOk());
        processor.selectedSongSlotIndex = 7;
        saved = stateOf (processor);
    }

    KadroAudioProcessor fresh;
    load (fresh, saved);
    EXPECT_EQ (fresh.selectedSongSlotIndex, 0);
}

TEST_F (HostStateTest, RefusedBlocksChangeOnlyTheNoteOverridesAndTheCounter)
{
    // A valid state to cut up, and one whose live pattern carries a chance the check refuses.
    juce::MemoryBlock valid;
    {
        KadroAudioProcessor source;
        ASSERT_TRUE (source.applyPortableProject (parsed (portableText())).wasOk());
        valid = stateOf (source);
    }

    const auto badChance = blockOfXml (
        "<KadroState selectedSection=\"Bad\"><LivePattern jsonPayload='{\"name\": \"P\", \"instruments\": {\"BD\": \"x...\"},"
        " \"probabilities\": {\"BD\": [33]}}'/></KadroState>");

    const auto withHeader = [] (juce::uint32 length, const juce::MemoryBlock& body)
    {
        juce::MemoryBlock block ("VC2!", 4);
        block.append (&length, 4);
        block.append (body.getData(), body.getSize());
        return block;
    };

    std::string deepXml;
    for (int i = 0; i < 200000; ++i)
        deepXml += "<a x=\"/>\">";

    const auto text = [&] (const std::string& xml)
    {
        return withHeader ((juce::uint32) xml.size(), juce::MemoryBlock (xml.data(), xml.size()));
    };

    // A good state with broken UTF-8 inside a payload: JUCE's XML parser would step past the end.
    const auto brokenInside = [&]
    {
        auto xml = std::string (xmlTextOf (valid).toRawUTF8());
        xml.insert (xml.find ("jsonPayload=\"") + 13, "\xff\xff\xff\xff");
        return withHeader ((juce::uint32) xml.size(), juce::MemoryBlock (xml.data(), xml.size()));
    }();

    // Blocks JUCE's parser would take in time growing faster than their size: every new
    // name costs it the size of its global name pool, every element its own allocations.
    const auto manyNames = [&] (int count, bool descending, bool asElements)
    {
        std::string xml = "<KadroState octaveOffset=\"2\"" + std::string (asElements ? ">" : "");
        for (int i = 0; i < count; ++i)
        {
            auto name = std::to_string (descending ? count - i : i);
            name.insert (0, descending ? 0 : 6 - std::min<size_t> (6, name.size()), '0');
            name.insert (0, 1, 'z');
            xml += asElements ? "<" + name + "/>" : " " + name + "=\"\"";
        }
        return text (xml + (asElements ? "</KadroState>" : "/>"));
    };

    const auto repeated = [&] (size_t count, const std::string& element)
    {
        std::string xml = "<KadroState selectedSection=\"Taken\">";
        for (size_t i = 0; i < count; ++i)
            xml += element;
        return text (xml + "</KadroState>");
    };

    const auto filledTo = [&] (size_t bytes, const std::string& element)
    {
        return repeated ((bytes - 49) / element.size(), element);
    };

    const auto payloadOfSize = [&] (size_t bytes)
    {
        std::string xml = "<KadroState selectedSection=\"Taken\"><LivePattern jsonPayload=\"";
        xml += std::string (bytes - xml.size() - 16, 'x');
        return text (xml + "\"/></KadroState>");
    };

    const std::vector<std::pair<const char*, juce::MemoryBlock>> blocks {
        { "empty", {} },
        { "header only", juce::MemoryBlock ("VC2!", 4) },
        { "wrong magic", [&] { auto b = valid; static_cast<char*> (b.getData())[0] = 'X'; return b; }() },
        { "truncated", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "huge length", withHeader (0x7fffffffu, juce::MemoryBlock ("<KadroState/", 12)) },
        { "negative length", withHeader (0xfffffff0u, juce::MemoryBlock ("<KadroState/>", 13)) },
        { "another element", blockOfXml ("<OtherPlugin selectedSection=\"X\"/>") },
        { "refused chance", badChance },
        { "deep XML", withHeader ((juce::uint32) deepXml.size(), juce::MemoryBlock (deepXml.data(), deepXml.size())) },
        // a state that would be taken but for its bytes: a UTF-16 mark and a broken pair
        { "not UTF-8", text ("<KadroState selectedSection=\"\xff\xfeRescued \xc3\x28\"/>") },
        { "broken UTF-8 inside", brokenInside },
        // forms JUCE's own check lets through: an overlong "m" in a parameter's element name
        // (taken, it was written back a byte shorter on every save), overlong in three and four
        // bytes, a surrogate half, a code point above U+10FFFF
        { "overlong in a name", text ("<KadroState selectedSection=\"Taken\"><KadroAPVTS>"
                                      "<P\xc1\xad" "AM id=\"fillMode\" value=\"1\"/></KadroAPVTS></KadroState>") },
        { "overlong, longer", text ("<KadroState selectedSection=\"\xe0\x81\xad\xf0\x80\x81\xad\"/>") },
        { "surrogate half", text ("<KadroState selectedSection=\"\xed\xa0\xbd\"/>") },
        { "above U+10FFFF", text ("<KadroState selectedSection=\"\xf4\x90\x80\x80\"/>") },
        { "instruction before text", text ("<KadroState><?" "?><!----><a s=\"\"><?" "?>a</KadroState>") },
        { "markup inside a tag", text ("<KadroState><?" "?><!----><e l=\"\"><e=<?\"?>@</KadroState>") },
        { "entities", text ("<!DOCTYPE KadroState [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                            "<KadroState selectedSection=\"&b;\"/>") },
        // an entity JUCE reads on to its ';' over a closing tag, then an empty instruction
        // JUCE's parser steps back before for ever; as a host hands it over, and relatives
        { "entity over a closing tag", [] {
              const char bytes[] = "VC2!\x11\0\0\0<e y=\"\">&</;<?" "?>K";
              return juce::MemoryBlock (bytes, sizeof (bytes));
          }() },
        { "entity over a closing tag in a state", text ("<KadroState selectedSection=\"Taken\">&</;<?" "?>K</KadroState>") },
        { "entity over '<'", text ("<KadroState selectedSection=\"Taken\">&a<b/>;<?" "?>K</KadroState>") },
        { "entity over '>'", text ("<KadroState selectedSection=\"Taken\"><a>&a>;<?" "?>K</a></KadroState>") },
        { "entity over '<' in a value", text ("<KadroState selectedSection=\"Taken&a<b;\"/>") },
        { "unterminated entity", text ("<KadroState selectedSection=\"Taken &amp\"/>") },
        { "unknown entity", text ("<KadroState selectedSection=\"Taken &nbsp;\"/>") },
        { "instruction inside", text ("<KadroState selectedSection=\"Taken\"><LivePattern/><?p?>K</KadroState>") },
        { "nested instructions", text ("<KadroState selectedSection=\"Taken\"><?a <?b?> ?>K</KadroState>") },
        { "instruction before", text ("<?p?><KadroState selectedSection=\"Taken\"/>") },
        { "DOCTYPE", text ("<!DOCTYPE KadroState><KadroState selectedSection=\"Taken\"/>") },
        { "closing tag of another element", text ("<KadroState selectedSection=\"Taken\"><a></b></KadroState>") },
        { "attribute named twice", text ("<KadroState selectedSection=\"Taken\" selectedSection=\"Other\"/>") },
        // names no Kadro state holds, many of them, and more elements or bytes than allowed
        { "200,000 attribute names, descending", manyNames (200000, true, false) },
        { "200,000 attribute names, ascending", manyNames (200000, false, false) },
        { "200,000 element names", manyNames (200000, true, true) },
        { "an unknown attribute", text ("<KadroState selectedSection=\"Taken\" z=\"\"/>") },
        { "an unknown element", text ("<KadroState selectedSection=\"Taken\"><z/></KadroState>") },
        { "an attribute name in another case", text ("<KadroState SelectedSection=\"Taken\"/>") },
        { "same-name elements up to the size limit", filledTo (HostState::maxXmlBytes, "<Step patternIndex=\"3\"/>") },
        { "one element more than allowed", repeated ((size_t) HostState::maxXmlNodes, "<Step/>") },
        { "empty comments up to the size limit", filledTo (HostState::maxXmlBytes, "<!---->") },
        { "a payload one byte longer than allowed", payloadOfSize (HostState::maxXmlBytes + 1) },
        // songs of more sections than a song holds
        { "33 sections", stateWithSections (33) },
        { "100,001 sections", stateWithSections (100001) },
    };

    for (const auto& [name, block] : blocks)
    {
        SCOPED_TRACE (name);
        const auto processor = std::make_shared<KadroAudioProcessor>();
        ASSERT_TRUE (processor->applyPortableProject (parsed (portableText())).wasOk());
        processor->selectedPatternIndex = 4;
        ASSERT_TRUE (processor->setNoteOverride (SN, 60, 3));

        const auto songBefore = processor->patternEngine.getProject();
        const auto stateBefore = stateOf (*processor);
        const auto counterBefore = processor->projectChangeCounter.load();

        if (! loadsWithinBound (processor, block))
        {
            ADD_FAILURE() << "the read did not end";
            continue;
        }

        EXPECT_EQ (processor->projectChangeCounter.load(), counterBefore + 1);
        EXPECT_FALSE (processor->patternEngine.isRowOutputNote (SN, 60, 3));
        EXPECT_EQ (processor->patternEngine.getProject(), songBefore);
        EXPECT_EQ (xmlTextOf (stateOf (*processor)), xmlTextOf (stateBefore));
    }
}

TEST_F (HostStateTest, TextAStrictReaderTakesIsRead)
{
    // What JUCE's writer spells as references (every character beyond ASCII), the
    // declaration, comments and blanks between attributes all read as before.
    struct Case { const char* name; std::string xml; juce::String section; };
    const Case cases[] = {
        { "numeric references", "<KadroState selectedSection=\"Caf&#233; &#x1F941;\"/>",
          juce::String::fromUTF8 ("Caf\xc3\xa9 \xf0\x9f\xa5\x81") },
        { "the five entities", "<KadroState selectedSection='&amp;&lt;&gt;&quot;&apos;'/>", "&<>\"'" },
        { "declaration, comments, blanks", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a song -->\n"
                                            "<KadroState\n  selectedSection = \"Spaced\"\n><NoteLayers></NoteLayers ></KadroState>\n<!-- end -->\n",
          "Spaced" },
        { "element names in another case", "<KADROSTATE selectedSection=\"Cased\"><notelayers/></KADROSTATE>", "Cased" },
        { "as many elements as allowed", [] {
              std::string xml = "<KadroState selectedSection=\"Many\">";
              for (int i = 1; i < HostState::maxXmlNodes; ++i)
                  xml += "<Step/>";
              return xml + "</KadroState>";
          }(), "Many" },
        { "as long as allowed", [] {
              std::string xml = "<KadroState selectedSection=\"Long\"><LivePattern jsonPayload=\"";
              xml += std::string (HostState::maxXmlBytes - xml.size() - 16, 'x');
              return xml + "\"/></KadroState>";
          }(), "Long" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto processor = std::make_shared<KadroAudioProcessor>();
        juce::MemoryBlock block ("VC2!", 4);
        const auto length = (juce::uint32) c.xml.size();
        block.append (&length, 4);
        block.append (c.xml.data(), c.xml.size());

        ASSERT_TRUE (loadsWithinBound (processor, block)) << "the read did not end";
        EXPECT_EQ (processor->patternEngine.getProject().sections.at (0).name, c.section);
    }
}

TEST_F (HostStateTest, AValueThatReadsAsTheLongValueMarkerKeepsItsText)
{
    // Long values are replaced by "\x01kadro-value-N" while JUCE parses the text; a short
    // value spelling the same text must not come back as one of them. An older state whose
    // section is named so, beside a long live pattern:
    const auto marker = juce::String ("\x01kadro-value-0");
    const auto longName = std::string (2000, 'n');
    const auto older = blockOfText ("<KadroState selectedSection=\"&#1;kadro-value-0\" octaveOffset=\"&#x01;kadro-value-1\">"
                                    "<LivePattern jsonPayload=\"{&quot;name&quot;: &quot;" + juce::String (longName) + "&quot;, "
                                    "&quot;instruments&quot;: {&quot;BD&quot;: &quot;x...&quot;}}\"/></KadroState>");

    KadroAudioProcessor processor;
    ASSERT_TRUE (HostState::readState (processor, older.getData(), (int) older.getSize()));
    EXPECT_EQ (processor.patternEngine.getProject().sections.at (0).name, marker);
    EXPECT_EQ (processor.patternEngine.getLivePattern().name, juce::String (longName));
    EXPECT_EQ (processor.patternEngine.getOctaveOffset(), 0);

    // and the current layout keeps such a name through saves
    SongMode::SectionedProject song;
    song.sections.resize (2);
    song.activeSectionIndex = 1;
    song.sections[0].name = "Intro";
    song.sections[0].sequence = { patternWithRows ({ { BD, juce::String (longName) } }, "Long") };
    song.sections[1].name = marker;
    song.sections[1].sequence = { patternWithRows ({ { SN, "....x" } }, "\x01kadro-value-1") };
    processor.patternEngine.setProject (song);
    const auto saved = stateOf (processor);

    KadroAudioProcessor fresh;
    ASSERT_TRUE (HostState::readState (fresh, saved.getData(), (int) saved.getSize()));
    EXPECT_EQ (fresh.patternEngine.getProject(), song);
    EXPECT_EQ (fresh.activeSectionName, marker);
    EXPECT_EQ (stateOf (fresh), saved);
}

TEST_F (HostStateTest, ALoneSurrogateFromJsonSavesAndRestores)
{
    // JUCE's JSON parser reads a lone "\ud800" as that code point, and JUCE's XML writer
    // spells it as a character reference in "selectedSection": the song must still restore.
    const auto block = blockOfXml ("<KadroState><SectionedProject jsonPayload='{\"sections\": [{\"name\": \"A\\ud800B\", "
                                   "\"sequence\": [{\"name\": \"P\", \"instruments\": {\"BD\": \"x...\"}}]}]}'/></KadroState>");
    KadroAudioProcessor processor;
    ASSERT_TRUE (HostState::readState (processor, block.getData(), (int) block.getSize()));
    const auto name = processor.patternEngine.getProject().sections.at (0).name;
    ASSERT_EQ (name.length(), 3);
    ASSERT_EQ (name[1], (juce::juce_wchar) 0xd800);

    const auto saved = stateOf (processor);
    ASSERT_TRUE (xmlTextOf (saved).contains ("selectedSection=\"A&#55296;B\""));

    KadroAudioProcessor fresh;
    ASSERT_TRUE (HostState::readState (fresh, saved.getData(), (int) saved.getSize()));
    EXPECT_EQ (fresh.patternEngine.getProject().sections.at (0).name, name);
    EXPECT_EQ (fresh.activeSectionName, name);
}

TEST_F (HostStateTest, ASongOfThirtyTwoSectionsIsTakenAndABaselineOfMoreIsNot)
{
    KadroAudioProcessor processor;
    const auto block = stateWithSections (32, 33);
    ASSERT_TRUE (HostState::readState (processor, block.getData(), (int) block.getSize()));

    const auto song = processor.patternEngine.getProject();
    ASSERT_EQ (song.sections.size(), 32u);
    EXPECT_EQ (song.sections[31].name, "S32");
    EXPECT_TRUE (processor.projectDirty);
    EXPECT_FALSE (processor.dirtyBaseline.has_value());

    const auto withBaseline = stateWithSections (2, 32);
    ASSERT_TRUE (HostState::readState (processor, withBaseline.getData(), (int) withBaseline.getSize()));
    ASSERT_TRUE (processor.dirtyBaseline.has_value());
    EXPECT_EQ (processor.dirtyBaseline->sections.size(), 32u);
}

TEST_F (HostStateTest, AParameterValueThatIsNoFiniteNumberKeepsTheCurrentValue)
{
    // In the parameter tree and in the feel attributes of older states alike: the value is
    // not taken, and the parameter keeps what it held; the other values are taken.
    for (const auto* stored : { "nan", "NaN", "inf", "-inf", "1e309", "-1e309", "1e39" })
    {
        const auto treeLayout = blockOfXml (juce::String ("<KadroState><KadroAPVTS><PARAM id=\"humanize\" value=\"") + stored
                                            + "\"/><PARAM id=\"drift\" value=\"0.5\"/></KadroAPVTS></KadroState>");
        const auto olderLayout = blockOfXml (juce::String ("<KadroState humanize=\"") + stored + "\" analogueDrift=\"0.5\"/>");

        for (const auto& [layout, block] : { std::pair { "tree", treeLayout }, std::pair { "older", olderLayout } })
        {
            SCOPED_TRACE (juce::String (stored) + " in the " + layout + " layout");
            KadroAudioProcessor processor;
            setPlain (processor, ParameterIds::humanize, 0.4f);

            ASSERT_TRUE (HostState::readState (processor, block.getData(), (int) block.getSize()));
            EXPECT_NEAR (plain (processor, ParameterIds::humanize), 0.4f, 1.0e-6);
            EXPECT_NEAR (plain (processor, ParameterIds::drift), 0.5f, 1.0e-6);

            // and the song saved next holds the number
            const auto saved = stateOf (processor);
            const auto written = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
            ASSERT_NE (written, nullptr);
            const auto* tree = written->getChildByName ("KadroAPVTS");
            ASSERT_NE (tree, nullptr);
            const auto* humanize = tree->getChildByAttribute ("id", "humanize");
            ASSERT_NE (humanize, nullptr);
            EXPECT_NEAR (humanize->getDoubleAttribute ("value"), 0.4, 1.0e-6);
        }
    }
}

TEST_F (HostStateTest, CharactersAtEachEndOfEachUtf8LengthAreTakenAndKept)
{
    // U+0080, U+07FF, U+0800, U+D7FF, U+E000, U+FFFF, U+10000, U+10FFFF, then plain text
    const std::string name = "\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf"
                             "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf \xe5\xa4\xaa\xe9\xbc\x93 \xf0\x9f\xa5\x81";
    const std::string xml = "<KadroState selectedSection=\"" + name + "\"/>";

    juce::MemoryBlock block ("VC2!", 4);
    const auto length = (juce::uint32) xml.size();
    block.append (&length, 4);
    block.append (xml.data(), xml.size());

    const auto expected = juce::String::fromUTF8 (name.data(), (int) name.size());
    KadroAudioProcessor processor;
    ASSERT_TRUE (HostState::readState (processor, block.getData(), (int) block.getSize()));
    EXPECT_EQ (processor.patternEngine.getProject().sections.at (0).name, expected);

    // and the song saved from it restores with the same name, save after save
    const auto saved = stateOf (processor);
    auto state = saved;

    for (int save = 0; save < 2; ++save)
    {
        KadroAudioProcessor next;
        ASSERT_TRUE (HostState::readState (next, state.getData(), (int) state.getSize()));
        EXPECT_EQ (next.patternEngine.getProject().sections.at (0).name, expected);
        state = stateOf (next);
        EXPECT_EQ (state, saved);
    }
}

TEST_F (HostStateTest, PayloadsTooDeepOrBrokenAreIgnored)
{
    // The root is good, so the state is taken; the song document nests too deep for the
    // guarded parser and the live pattern is no object: the song falls back to one section.
    const juce::String deep (std::string (100000, '[').c_str());

    auto xml = std::make_unique<juce::XmlElement> ("KadroState");
    xml->setAttribute ("selectedSection", "Rescued");
    xml->createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", "{\"sections\": " + deep);
    xml->createNewChildElement ("LivePattern")->setAttribute ("jsonPayload", "[1, 2]");
    xml->createNewChildElement ("SongChain")->setAttribute ("jsonPayload", "{\"sequence\": [" + deep);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);

    KadroAudioProcessor processor;
    const auto live = processor.patternEngine.getLivePattern();
    load (processor, block);

    const auto song = processor.patternEngine.getProject();
    ASSERT_EQ (song.sections.size(), 1u);
    EXPECT_EQ (song.sections[0].name, "Rescued");
    ASSERT_EQ (song.sections[0].sequence.size(), 1u);
    EXPECT_EQ (song.sections[0].sequence[0].instruments, live.instruments);
}

TEST_F (HostStateTest, PayloadsOfTooManyKeysOrMembersAreIgnored)
{
    // JUCE's JSON parser keeps every key in its global name pool and looks each member up in
    // its object: a payload of many distinct keys, or an object of many members, would take
    // time growing with their square. Such a payload is ignored like one that does not parse.
    const auto pattern = [] (const juce::String& extra)
    {
        return "{&quot;name&quot;: &quot;Wide&quot;, &quot;instruments&quot;: {&quot;BD&quot;: &quot;x...&quot;}" + extra + "}";
    };

    std::string keys, members;
    for (int i = 0; i < 200000; ++i)
        keys += ", &quot;k" + std::to_string (i) + "&quot;: {&quot;z&quot;: 0}";
    for (int i = 0; i < 65; ++i)
        members += ", &quot;m" + std::to_string (i) + "&quot;: 0";
    const juce::String manyKeys (keys), manyMembers (members);

    struct Case { const char* name; juce::String payload; bool read; };
    const Case cases[] = {
        { "200,000 distinct keys", pattern (manyKeys), false },
        { "an object of 65 members", pattern (manyMembers), false },
        { "an object of 62 members", pattern (manyMembers.upToLastOccurrenceOf (", &quot;m62", false, false)), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto processor = std::make_shared<KadroAudioProcessor>();
        const auto liveBefore = processor->patternEngine.getLivePattern();
        const auto block = blockOfText ("<KadroState selectedSection=\"Taken\"><LivePattern jsonPayload=\"" + c.payload + "\"/></KadroState>");

        ASSERT_TRUE (loadsWithinBound (processor, block)) << "the read did not end";
        EXPECT_EQ (processor->patternEngine.getProject().sections.at (0).name, "Taken");
        EXPECT_EQ (processor->patternEngine.getLivePattern().name, c.read ? juce::String ("Wide") : liveBefore.name);
    }
}

TEST_F (HostStateTest, APatternOfManyTagsIsReadWhole)
{
    // Tags are kept once each, in order; finding the repeats must not take their square.
    std::string tags;   // built as std::string: juce::String grows by what is appended, each time
    for (int i = 0; i < 200000; ++i)
        tags += (i > 0 ? ", &quot;t" : "&quot;t") + std::to_string (i % 150000) + "&quot;";

    const auto block = blockOfText ("<KadroState selectedSection=\"Tagged\"><LivePattern jsonPayload=\"{&quot;name&quot;: &quot;Tagged&quot;, "
                                    "&quot;instruments&quot;: {&quot;BD&quot;: &quot;x...&quot;}, &quot;tags&quot;: [" + juce::String (tags) + "]}\"/></KadroState>");
    const auto processor = std::make_shared<KadroAudioProcessor>();

    ASSERT_TRUE (loadsWithinBound (processor, block)) << "the read did not end";
    // the song of an older state: one section holding the stored live pattern
    const auto pattern = processor->patternEngine.getProject().sections.at (0).sequence.at (0);
    EXPECT_EQ (pattern.name, "Tagged");
    ASSERT_EQ (pattern.tags.size(), 150000);
    EXPECT_EQ (pattern.tags[0], "t0");
    EXPECT_EQ (pattern.tags[149999], "t149999");
}

TEST_F (HostStateTest, AParameterTreeKeepsOnlyTheParametersSoItsSongReadsBack)
{
    // A stored tree of many other children (found by fuzzing: the tree was taken whole and
    // written back, and the saved song held more elements than a state may): the parameters
    // are taken, the rest is not kept, and the state written next reads back.
    std::string tree = "<KadroAPVTS><PARAM id=\"humanize\" value=\"0.3\"><PARAM id=\"drift\" value=\"0.9\"/></PARAM>"
                       "<PARAM id=\"humanize\" value=\"0.8\"/><PARAM id=\"drift\" value=\"0.5\"/>";
    for (int i = 0; i < 500; ++i)   // 1006 elements in all, just inside the limit
        tree += "<PARAM id=\"other" + std::to_string (i) + "\" value=\"1\"/><LivePattern/>";
    const auto block = blockOfText ("<KadroState>" + juce::String (tree) + "</KadroAPVTS></KadroState>");

    KadroAudioProcessor processor;
    ASSERT_TRUE (HostState::readState (processor, block.getData(), (int) block.getSize()));
    EXPECT_NEAR (plain (processor, ParameterIds::humanize), 0.3f, 1.0e-6);
    EXPECT_NEAR (plain (processor, ParameterIds::drift), 0.5f, 1.0e-6);

    const auto saved = stateOf (processor);
    KadroAudioProcessor fresh;
    ASSERT_TRUE (HostState::readState (fresh, saved.getData(), (int) saved.getSize()));
    EXPECT_NEAR (plain (fresh, ParameterIds::humanize), 0.3f, 1.0e-6);
    EXPECT_EQ (stateOf (fresh), saved);
    KadroAudioProcessor untouched;
    EXPECT_EQ (processor.parameters.copyState().getNumChildren(), untouched.parameters.copyState().getNumChildren());
}
