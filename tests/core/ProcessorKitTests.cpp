/*
 * Checks how the audio processor saves, activates and deletes drum kits, and how its section
 * parameter follows the project and picks made by another instance. Most cases edit a copy of the
 * General MIDI kit, hand it to the processor and compare the error text, the active kit of both
 * engines, the kit change counter and the notifications the host received. A save writes the final
 * name, id and revision back into the kit it was given, and a later save in place or a delete must
 * quote that revision.
 */
#include <gtest/gtest.h>

#include "core/KadroAudioProcessor.h"
#include "data/DeviceProfileLibrary.h"
#include "data/KitTestFolder.h"

namespace
{
    /** Counts the host notifications a processor sends. */
    struct HostNotifications : juce::AudioProcessorListener
    {
        // Pure virtual in JUCE's listener, so it has to be defined although parameter moves are
        // not counted.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // One callback can carry both flags, so the two are counted independently.
            stateChanges += details.nonParameterStateChanged ? 1 : 0;
            infoChanges += details.parameterInfoChanged ? 1 : 0;
        }

        int stateChanges = 0;
        int infoChanges = 0;
    };

    // Every test gets its own folder, processor and listener, so counters start from zero in each.
    class ProcessorKitTest : public ::testing::Test
    {
    protected:
        ProcessorKitTest()    { processor->addListener (&host); }
        // The listener is declared after the processor and so destroyed before it; unregistering
        // here keeps the processor from holding a pointer to a dead listener.
        ~ProcessorKitTest() override { processor->removeListener (&host); }

        /** The General MIDI kit as the kit editor would hand it over for a copy. */
        DeviceProfiles::DeviceProfile editableKit (const juce::String& name = "My Kit") const
        {
            // findProfile returns an optional and this takes a copy of its value, so edits to the
            // result never reach the engine. The factory flag is cleared because the copy is meant
            // to be saved as a user kit.
            auto kit = *processor->patternEngine.findProfile ("gm_standard");
            kit.name = name;
            kit.isFactory = false;
            return kit;
        }

        // Returns the kit as the save left it, so callers can read the name, id and revision it
        // was actually given. The new kit also becomes the active one.
        DeviceProfiles::DeviceProfile saveNew (const juce::String& name)
        {
            auto kit = editableKit (name);
            bool conflict = false;
            const auto result = processor->saveEditedProfile (kit, true, {}, conflict);
            // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function
            // that returns a value.
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            return kit;
        }

        // For tests that only look at the result: the kit is taken by value, so whatever the save
        // writes into it is dropped, and so is the conflict flag.
        juce::Result save (DeviceProfiles::DeviceProfile kit, bool asNew = true, juce::String revision = {})
        {
            bool conflict = false;
            return processor->saveEditedProfile (kit, asNew, revision, conflict);
        }

        // The two engines each keep their own active kit, so a change that reached only one of
        // them fails here.
        void expectBothEnginesOn (const juce::String& id) const
        {
            EXPECT_EQ (processor->patternEngine.getActiveProfileId(), id);
            EXPECT_EQ (processor->playbackEngine.getActiveProfileId(), id);
        }

        // Declared first so that the folder is in place before the processor is constructed, which
        // is when the startup kit is read, and goes away only after the processor has.
        KitTestFolder folder;
        std::unique_ptr<KadroAudioProcessor> processor = std::make_unique<KadroAudioProcessor>();
        HostNotifications host;
    };
}

TEST_F (ProcessorKitTest, EditedKitChecksAndMessages)
{
    const auto tooLong = juce::String::repeatedString ("a", 257);

    struct Case
    {
        const char* label;
        std::function<void (DeviceProfiles::DeviceProfile&)> edit;
        juce::String message;
    };

    // Each case breaks one thing in an otherwise valid kit. Messages count rows from one: BD, SN,
    // D1, D2, CH and OH are rows 1 to 6.
    const Case cases[] = {
        { "blank name",      [] (auto& k) { k.name = "   "; },                         "Enter a profile name." },
        { "257-byte name",   [&] (auto& k) { k.name = tooLong; },                     "Profile name is too long." },
        { "no OH row",       [] (auto& k) { k.instruments.erase (OH); },               "Row 6: use 1 to 128 sound variants." },
        { "no variants",     [] (auto& k) { k.instruments[D1].variants.clear(); },     "Row 3: use 1 to 128 sound variants." },
        { "channel 17",      [] (auto& k) { k.instruments[BD].channel = 17; },        "Row 1: invalid default note or channel." },
        { "default outside", [] (auto& k) { k.instruments[CH].defaultIndex = 9; },    "Row 5: invalid default note or channel." },
        { "note 128",        [] (auto& k) { k.instruments[D2].variants[0].note = 128; }, "Row 4: MIDI note must be from 0 to 127." },
        { "duplicate 38",    [] (auto& k) { k.instruments[SN].variants.push_back ({ 38, "Again", false }); },
                             "Row 2: MIDI note 38 is already used by another variant." },
        { "long label",      [&] (auto& k) { k.instruments[BD].variants[0].label = tooLong; }, "Row 1: variant name is too long." },
    };

    const auto countBefore = processor->kitChangeCounter.load();

    for (const auto& c : cases)
    {
        auto kit = editableKit();
        c.edit (kit);
        const auto result = save (kit);
        EXPECT_EQ (result.getErrorMessage(), c.message) << c.label;
    }

    // A refused save leaves no trace: the counter has not moved and both engines are still on the
    // kit they started with.
    EXPECT_EQ (processor->kitChangeCounter.load(), countBefore);
    expectBothEnginesOn ("gm_standard");
}

TEST_F (ProcessorKitTest, SaveAsNewNamesIdsLabelsAndActivates)
{
    // Surrounding blanks are trimmed and the clash with a name in use is found regardless of case,
    // but the typed case is kept: the result is "general midi (2)".
    auto kit = editableKit ("  general midi ");
    // A blank variant label is replaced by the note's name; with middle C (60) as C3, note 37 is
    // C#1.
    kit.instruments[D1].variants = { { 37, "  ", false } };
    kit.instruments[D1].defaultIndex = 0;
    // Starts as true so that the check below proves a successful save clears it.
    bool conflict = true;
    const auto result = processor->saveEditedProfile (kit, true, {}, conflict);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_FALSE (conflict);
    EXPECT_EQ (kit.name, "general midi (2)");
    // The wildcard pins the length of the id; the next line skips the five characters of "user_"
    // and requires lower-case hex digits.
    EXPECT_TRUE (kit.id.matchesWildcard ("user_????????????????????????????????", false));
    EXPECT_TRUE (kit.id.substring (5).containsOnly ("0123456789abcdef"));
    EXPECT_EQ (kit.instruments[D1].variants.back().label, "C#1");
    expectBothEnginesOn (kit.id);
    EXPECT_EQ (processor->kitChangeCounter.load(), 1u);
    EXPECT_EQ (host.stateChanges, 1);

    // "(2)" is taken by the kit saved above, so the next free number is used.
    EXPECT_EQ (saveNew ("General MIDI").name, "General MIDI (3)");
}

TEST_F (ProcessorKitTest, SavingInPlaceNeedsAUserKitAndItsRevision)
{
    // editableKit has already cleared the factory flag, yet the save is refused, so the flag in
    // the kit handed over does not decide this.
    auto factory = editableKit();
    factory.id = "gm_standard";
    EXPECT_EQ (save (factory, false).getErrorMessage(), "Factory profiles are read-only. Save a personal kit copy.");

    auto mine = saveNew ("Mine");
    EXPECT_EQ (save (mine, false, juce::String::repeatedString ("a", 63)).getErrorMessage(), "Reload the profile before saving it.");

    // Plays the part of a second instance: the library writes the kit directly, behind the
    // processor's back, and the revision held here becomes stale.
    const auto revision = mine.getRevision();
    auto elsewhere = mine;
    elsewhere.description = "changed by another instance";
    ASSERT_TRUE (DeviceProfileLibrary().saveUserProfile (elsewhere, revision));

    bool conflict = false;
    mine.description = "my change";
    EXPECT_EQ (processor->saveEditedProfile (mine, false, revision, conflict).getErrorMessage(),
               "The profile changed elsewhere. Your edits have been kept.");
    // The flag separates a clash with someone else's change from a plain validation error.
    EXPECT_TRUE (conflict);

    conflict = false;
    // Quoting the revision now on disk lets the save through, and it replaces the other instance's
    // description.
    ASSERT_TRUE (processor->saveEditedProfile (mine, false, elsewhere.getRevision(), conflict).wasOk());
    EXPECT_EQ (processor->playbackEngine.findProfile (mine.id)->description, "my change");

    // The revision is stale here as well, but a kit that no longer exists is reported as removed
    // rather than changed.
    auto removed = mine;
    removed.id = "user_gone";
    EXPECT_EQ (processor->saveEditedProfile (removed, false, revision, conflict).getErrorMessage(),
               "The profile was removed. Your edits have been kept.");
    EXPECT_TRUE (conflict);
}

TEST_F (ProcessorKitTest, DeletingTellsTheHostOnlyForTheActiveKit)
{
    const auto other = saveNew ("Other");
    const auto active = saveNew ("Active");
    // Both saves above activated their kit and notified the host; only what the deletions send
    // should count from here.
    host.stateChanges = 0;

    bool conflict = true;
    // A malformed revision is refused as a plain error, so the flag, set to true beforehand, must
    // come back false.
    EXPECT_EQ (processor->deleteDeviceProfile (other.id, "short", conflict).getErrorMessage(),
               "Reload the profile before deleting it.");
    EXPECT_FALSE (conflict);

    ASSERT_TRUE (processor->deleteDeviceProfile (other.id, other.getRevision(), conflict).wasOk());
    EXPECT_EQ (host.stateChanges, 0);
    EXPECT_FALSE (processor->playbackEngine.findProfile (other.id).has_value());

    ASSERT_TRUE (processor->deleteDeviceProfile (active.id, active.getRevision(), conflict).wasOk());
    EXPECT_EQ (host.stateChanges, 1);
    // Deleting the kit in use drops both engines back to the General MIDI kit.
    expectBothEnginesOn ("gm_standard");
}

TEST_F (ProcessorKitTest, ActivatingAndOverrides)
{
    EXPECT_EQ (processor->activateDeviceProfile ("no_such_kit").getErrorMessage(), "Could not activate the profile.");
    expectBothEnginesOn ("gm_standard");
    EXPECT_EQ (processor->kitChangeCounter.load(), 0u);

    ASSERT_TRUE (processor->activateDeviceProfile ("multi_channel").wasOk());
    expectBothEnginesOn ("multi_channel");
    EXPECT_EQ (processor->kitChangeCounter.load(), 1u);
    EXPECT_EQ (host.stateChanges, 1);

    // Channel 17 is outside MIDI's 1 to 16, and row 6, counted from zero, would be a seventh row.
    EXPECT_FALSE (processor->setNoteOverride (BD, 36, 17));
    EXPECT_FALSE (processor->setNoteOverride (6, 36, 10));
    EXPECT_TRUE (processor->setNoteOverride (BD, 35, 3));
    // The override is looked for in one engine and its removal in the other, so both calls have to
    // reach both engines for the pair to pass.
    EXPECT_TRUE (processor->playbackEngine.isRowOutputNote (BD, 35, 3));
    processor->clearNoteOverrides();
    EXPECT_FALSE (processor->patternEngine.isRowOutputNote (BD, 35, 3));
}

TEST_F (ProcessorKitTest, KitListVersionMovesWithTheFolder)
{
    const auto first = processor->getDeviceProfileListVersion();
    // Asking again without a change must give the same number, or a caller comparing versions
    // would see a new list each time.
    EXPECT_EQ (processor->getDeviceProfileListVersion(), first);
    const auto count = processor->getDeviceProfiles().size();

    saveNew ("Listed");
    EXPECT_GT (processor->getDeviceProfileListVersion(), first);
    EXPECT_EQ (processor->getDeviceProfiles().size(), count + 1);
}

TEST_F (ProcessorKitTest, StartupKitAppliesToBothEngines)
{
    // The file has to exist before the processor is constructed, so the fixture's own processor is
    // replaced below. The trailing newline must not become part of the id.
    folder.writeProfileFile ("startup-kit.txt", "multi_channel\n");
    // The assignment destroys the old processor, so the listener moves by hand; the fixture's
    // destructor then finds it registered on the new one.
    processor->removeListener (&host);
    processor = std::make_unique<KadroAudioProcessor>();
    processor->addListener (&host);
    expectBothEnginesOn ("multi_channel");
    EXPECT_EQ (processor->sectionParameter->getIndex(), 0);
    EXPECT_EQ (processor->sectionParameter->getCurrentValueAsText(), "Section 1");
    EXPECT_EQ (processor->patternEngine.getActiveSectionPatternCount(), 1);
}

TEST_F (ProcessorKitTest, SectionChangesMakeTheHostReReadTheSectionParameter)
{
    auto project = processor->patternEngine.getProject();
    project.sections.push_back (project.sections.front());
    project.sections.back().name = "Chorus";
    processor->patternEngine.setProject (project);

    // One setProject gives one notification, however many sections it changes.
    EXPECT_EQ (host.infoChanges, 1);
    EXPECT_EQ (processor->sectionParameter->getAllValueStrings(), juce::StringArray ({ "Section 1", "Chorus", "Auto-Advance" }));
}

TEST_F (ProcessorKitTest, AnotherInstancesSectionPickQueuesAndMovesTheParameter)
{
    auto project = processor->patternEngine.getProject();
    project.sections.resize (3, project.sections.front());
    project.sections[0].name = "A";
    project.sections[1].name = "B";
    project.sections[2].name = "C";
    processor->patternEngine.setProject (project);

    // Stands for another plug-in instance that shares the same file. The test calls poll() after
    // every write, so each pick is taken up at a known point.
    ostrel::SharedAutoAdvance other (ostrel::SharedAutoAdvance::defaultFile());
    other.stop();
    other.sectionNames = [] { return juce::StringArray ({ "a", "b", "c" }); };

    // Auto-advance off and section 2 picked: the parameter moves at once while the sequencer only
    // queues the section.
    other.write (false, 2);
    processor->sharedAutoAdvance.poll();
    EXPECT_EQ (processor->sectionParameter->getIndex(), 2);
    EXPECT_EQ (processor->sequencer.queuedSection.load(), 2);

    // Auto-advance on, with -1 for no particular section.
    other.write (true, -1);
    processor->sharedAutoAdvance.poll();
    EXPECT_TRUE (processor->isAutoAdvance());
    EXPECT_EQ (processor->patternEngine.getSectionPlaybackMode(), 1);

    // With a callback installed the pick is handed to it; starting from -1 means that 1 can only
    // have come from there.
    int selected = -1;
    processor->onSelectSection = [&] (int section) { selected = section; };
    other.write (false, 1);
    processor->sharedAutoAdvance.poll();
    EXPECT_EQ (selected, 1) << "an open editor takes the pick";
    EXPECT_FALSE (processor->isAutoAdvance());
}
