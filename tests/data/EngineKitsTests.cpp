/*
 * Exercises how PatternEngine handles kits: which one is active, which notes and channels its rows
 * use, and what survives a switch, reload, save or delete. Each test creates its own harness, then
 * builds up state call by call, so later expectations depend on the earlier steps and their order.
 * Kits written as files to the harness's user folder become visible to the engine through
 * reloadProfiles, while saveUserProfile and deleteUserProfile take effect without a separate
 * reload. Results are read back through the engine's queries and, where sound matters, from
 * rendered note events.
 */
#include <gtest/gtest.h>

#include "core/EngineTestSupport.h"

namespace
{
    // Chosen to differ from General MIDI where the tests look: SN defaults to its second variant,
    // note 40 instead of 38, and the channels are 2 and 3 instead of 10. Only two rows are mapped.
    const juce::String userKitJson = R"({
      "id": "user_mine", "name": "Mine", "vendor": "Me", "description": "",
      "instruments": {
        "BD": { "notes": [36, 35], "labels": ["Kick", "Kick 2"], "default_index": 0, "channel": 2 },
        "SN": { "notes": [38, 40], "labels": ["Snare", "Rim"], "default_index": 1, "channel": 3 }
      }
    })";

    // A kit with a single variant, note 24. It serves as the extra file that gives a reload
    // something to find, and as a user kit that must not be extended.
    const juce::String otherKitJson = R"({
      "id": "user_other", "name": "Other", "vendor": "Me", "description": "",
      "instruments": { "BD": { "notes": [24], "labels": ["Low"], "default_index": 0, "channel": 5 } }
    })";

    // Gives the labels in variant order, or an empty list when the kit is unknown or does not map
    // the row. The profile stays in kit while the iterator into its map is in use.
    std::vector<juce::String> labelsOf (const PatternEngine& engine, const juce::String& id, int row)
    {
        std::vector<juce::String> labels;

        if (const auto kit = engine.findProfile (id))
            if (const auto mapping = kit->instruments.find (row); mapping != kit->instruments.end())
                for (const auto& v : mapping->second.variants)
                    labels.push_back (v.label);

        return labels;
    }
}

TEST (PatternEngineKits, StartsOnGeneralMidiWithItsDefaults)
{
    EngineHarness h;
    auto& engine = *h.engine;

    EXPECT_EQ (engine.getActiveProfileId(), "gm_standard");
    EXPECT_EQ (engine.getProfiles().size(), 28u);
    EXPECT_EQ (engine.getRowChannels(), (std::map<int, int> { { 0, 10 }, { 1, 10 }, { 2, 10 }, { 3, 10 }, { 4, 10 }, { 5, 10 } }));

    // Indexed by row number, in the same order as the channel map above.
    const int defaults[] = { 36, 38, 43, 37, 42, 46 };

    for (int row = 0; row < 6; ++row)
    {
        SCOPED_TRACE (row);
        EXPECT_EQ (engine.getSelectedVariants (row), (std::vector<int> { defaults[row] }));
        EXPECT_EQ (engine.getRowNote (row), defaults[row]);
        EXPECT_EQ (engine.getDefaultRowNotes (row), (std::vector<int> { defaults[row] }));
        const int defaultIndex = row == D2 ? 6 : 0;   // D2 lists the toms first
        EXPECT_TRUE (engine.isVariantSelected (row, defaultIndex));
        // The neighbouring variant must be off, so that a row starts with one selected variant and
        // not a run of them.
        EXPECT_FALSE (engine.isVariantSelected (row, defaultIndex + 1));
    }

    EXPECT_EQ (engine.getRowCandidateNotes().at (BD), (std::vector<int> { 36, 35 }));
    // A variant index or a row out of range answers false instead of failing.
    EXPECT_FALSE (engine.isVariantSelected (BD, 99));
    EXPECT_FALSE (engine.isVariantSelected (7, 0));
}

// The two flags act on different sides of a switch: the first parks the selections of the kit
// being left, the second restores what was parked for the kit being entered.
TEST (PatternEngineKits, PreservingSwitchParksAndRestoresSelections)
{
    EngineHarness h;
    auto& engine = *h.engine;

    engine.selectRowNote (SN, 40);
    ASSERT_EQ (engine.getSelectedVariants (SN), (std::vector<int> { 40 }));

    // Parks SN's 40 under gm_standard. Nothing is restored for tr8s, so SN shows that kit's
    // default, 38.
    ASSERT_TRUE (engine.switchProfile ("tr8s", true, false));
    EXPECT_EQ (engine.getActiveProfileId(), "tr8s");
    EXPECT_EQ (engine.getSelectedVariants (SN), (std::vector<int> { 38 }));

    ASSERT_TRUE (engine.switchProfile ("gm_standard", false, true));
    EXPECT_EQ (engine.getSelectedVariants (SN), (std::vector<int> { 40 }));
    // selectRowNote changed the live selection alone, so the reference was parked with its own 38
    // and must come back separately from the live 40.
    EXPECT_EQ (engine.getReferencePattern().note_layers.at (SN), (std::vector<int> { 38 })) << "the parked reference had 38";

    // The parked entry was used up: the next restoring switch finds nothing and gives defaults.
    ASSERT_TRUE (engine.activateProfile ("tr8s"));
    ASSERT_TRUE (engine.switchProfile ("gm_standard", false, true));
    EXPECT_EQ (engine.getSelectedVariants (SN), (std::vector<int> { 38 }));

    // An unknown id is refused and the active kit stays, even with both flags set.
    EXPECT_FALSE (engine.switchProfile ("no_such_kit", true, true));
    EXPECT_EQ (engine.getActiveProfileId(), "gm_standard");
}

TEST (PatternEngineKits, SelectionsAndNoteQueries)
{
    EngineHarness h;
    auto& engine = *h.engine;

    engine.selectRowNote (SN, 99);
    EXPECT_EQ (engine.getSelectedVariants (SN), (std::vector<int> { 38 })) << "no variant has 99";

    // Replaces the whole selection instead of merging into it, so rows left out, D2 among them,
    // lose their entry. SN keeps an entry with nothing selected, and BD gets three flags for two
    // variants.
    engine.setVariantSelection ({ { SN, { false, false } }, { BD, { true, true, true } } });
    EXPECT_EQ (engine.getRowNote (SN), 38) << "nothing selected: the row's default note";
    // 47 is not among the notes the rows start with, so a missing entry does not bring back D2's
    // starting note.
    EXPECT_EQ (engine.getRowNote (D2), 47) << "no entry for D2 at all";
    EXPECT_EQ (engine.getRowNote (7), 0);
    EXPECT_EQ (engine.getSelectedVariants (BD), (std::vector<int> { 36, 35 })) << "bits beyond the variants are ignored";
    // The surplus third flag is kept in the stored selection; it is skipped only when the flags
    // are turned into notes.
    EXPECT_EQ (engine.getVariantSelection().at (BD).size(), 3u);

    // Layers sound together, in variant order.
    engine.loadPattern (patternWithRows ({ { BD, "x..............." } }));
    // Set after the load, because loading a pattern can itself change the selection.
    engine.setVariantSelection ({ { BD, { true, true } } });
    EXPECT_EQ (h.render (0.0, 1.0), (std::vector<NoteEvent> { { BD, 36, 110, 0, 10 }, { BD, 35, 110, 0, 10 } }));
}

TEST (PatternEngineKits, PatternsSelectTheirNoteLayers)
{
    EngineHarness h;
    auto& engine = *h.engine;

    auto pattern = patternWithRows ({ { BD, "x..............." }, { SN, "x..............." } });
    // Given in reverse on purpose: the selection is held as flags per variant, so the notes come
    // back in the kit's order, 36 before 35.
    pattern.note_layers[BD] = { 35, 36 };
    pattern.note_mappings[BD] = 24;   // a layer wins over a mapping
    pattern.note_mappings[SN] = 40;
    engine.loadPattern (pattern);

    EXPECT_EQ (engine.getSelectedVariants (BD), (std::vector<int> { 36, 35 }));
    EXPECT_EQ (engine.getSelectedVariants (SN), (std::vector<int> { 40 }));

    // The pattern built from the live state is derived from the selection, not copied from the
    // loaded one: BD's mapping becomes 36, the first selected layer, and the 24 is gone.
    const auto built = engine.getLivePattern();
    EXPECT_EQ (built.note_layers.at (BD), (std::vector<int> { 36, 35 }));
    EXPECT_EQ (built.note_mappings.at (BD), 36);
    EXPECT_EQ (built.note_mappings.at (SN), 40);
}

TEST (PatternEngineKits, SavedLayerNotesExtendFactoryKitsOnly)
{
    EngineHarness h;
    auto& engine = *h.engine;

    // By position the two flags would select 36 and 35. The saved notes decide instead: 35 is left
    // out, and 99, which the kit lacks, is appended as a new variant and selected.
    engine.applyVariantSelection ({ { BD, { true, true } } }, { { BD, { 36, 99 } } });
    EXPECT_EQ (engine.getRowCandidateNotes().at (BD), (std::vector<int> { 36, 35, 99 }));
    EXPECT_EQ (labelsOf (engine, "gm_standard", BD).back(), "Saved MIDI 99");
    EXPECT_EQ (engine.getSelectedVariants (BD), (std::vector<int> { 36, 99 }));
    EXPECT_EQ (engine.getSelectedVariants (SN), (std::vector<int> { 38 })) << "rows not mentioned stay";

    // A reload from disk keeps the added variant.
    h.userFolder.writeProfileFile ("user_other.json", otherKitJson);
    // The file written above is needed here, as a reload that finds nothing new returns false.
    bool changed = true;
    ASSERT_TRUE (engine.reloadProfiles (&changed, true));
    EXPECT_EQ (engine.getRowCandidateNotes().at (BD), (std::vector<int> { 36, 35, 99 }));

    // With a user kit active nothing is appended and 99 is not selected.
    ASSERT_TRUE (engine.activateProfile ("user_other"));
    // The same kind of call as before, but the user kit keeps its single variant, and only the
    // saved note it really has, 24, is selected.
    engine.applyVariantSelection ({ { BD, { true, true } } }, { { BD, { 24, 99 } } });
    EXPECT_EQ (engine.getRowCandidateNotes().at (BD), (std::vector<int> { 24 }));
    EXPECT_EQ (engine.getSelectedVariants (BD), (std::vector<int> { 24 }));

    // ensureLayerVariants sizes both selections to the variants.
    ASSERT_TRUE (engine.activateProfile ("gm_standard"));
    // 38 already exists and 200 is no MIDI note, so only 120 is appended and ends up last.
    engine.ensureLayerVariants ({ { SN, { 38, 120, 200 } } });
    EXPECT_EQ (engine.getRowCandidateNotes().at (SN).back(), 120);
    EXPECT_EQ (engine.getVariantSelection().at (SN).size(), engine.getRowCandidateNotes().at (SN).size());
}

// The return value and the changed flag say different things: the first that the reload found
// something new, the second that the active kit's notes, defaults or channels are no longer what
// they were.
TEST (PatternEngineKits, ReloadKeepsTheActiveKitAndReportsChanges)
{
    EngineHarness h;
    auto& engine = *h.engine;
    // Starts as true so that a false seen later must have been written by the call.
    bool changed = true;

    EXPECT_FALSE (engine.reloadProfiles (&changed, true)) << "nothing new on disk";
    EXPECT_FALSE (changed);

    // These edits live only in memory; the reloads below show which of them survive.
    engine.selectRowNote (SN, 40);
    engine.setRowChannel (BD, 3);
    engine.setRowChannel (SN, 17);   // ignored
    EXPECT_EQ (engine.getRowChannel (BD), 3);
    EXPECT_EQ (engine.getRowChannel (SN), 10);

    h.userFolder.writeProfileFile ("user_mine.json", userKitJson);
    ASSERT_TRUE (engine.reloadProfiles (&changed, true));
    EXPECT_FALSE (changed) << "same notes and defaults, channels kept";
    EXPECT_EQ (engine.getActiveProfileId(), "gm_standard");
    EXPECT_EQ (engine.getSelectedVariants (SN), (std::vector<int> { 40 }));
    EXPECT_EQ (engine.getRowChannel (BD), 3);
    // The 28 kits present at the start plus user_mine.
    EXPECT_EQ (engine.getProfiles().size(), 29u);

    h.userFolder.writeProfileFile ("user_other.json", otherKitJson);
    // With false as the second argument the channel set in memory is not kept: BD falls from 3
    // back to the kit's 10, and this is what counts as a change. The note selection survives all
    // the same.
    ASSERT_TRUE (engine.reloadProfiles (&changed, false));
    EXPECT_TRUE (changed) << "the in-memory channel was dropped";
    EXPECT_EQ (engine.getRowChannel (BD), 10);
    EXPECT_EQ (engine.getSelectedVariants (SN), (std::vector<int> { 40 }));

    // The active user kit is deleted elsewhere: back to General MIDI and its defaults.
    ASSERT_TRUE (engine.activateProfile ("user_mine"));
    EXPECT_EQ (engine.getRowChannels().at (SN), 3);
    EXPECT_EQ (engine.getSelectedVariants (SN), (std::vector<int> { 40 })) << "user_mine's default is its second variant";
    // Removes the file behind the engine's back, so the engine learns of it only through the
    // reload.
    ASSERT_TRUE (h.userFolder.profiles().getChildFile ("user_mine.json").deleteFile());
    ASSERT_TRUE (engine.reloadProfiles (&changed, true));
    EXPECT_TRUE (changed);
    EXPECT_EQ (engine.getActiveProfileId(), "gm_standard");
    // The earlier choice of 40 under General MIDI does not return; the fallback starts from the
    // defaults.
    EXPECT_EQ (engine.getSelectedVariants (SN), (std::vector<int> { 38 }));
}

TEST (PatternEngineKits, NoteOverridesAndTheOutputNoteTest)
{
    EngineHarness h;
    auto& engine = *h.engine;

    // The override replaces SN's note before the octave offset is added: 40 + 12 = 52. The query
    // compares with this final note, so the bare 40 does not match, and the channel must agree
    // too.
    ASSERT_TRUE (engine.setNoteOverride (SN, 40, 10));
    engine.setOctaveOffset (1);
    EXPECT_TRUE (engine.isRowOutputNote (SN, 52, 10));
    EXPECT_FALSE (engine.isRowOutputNote (SN, 40, 10));
    EXPECT_FALSE (engine.isRowOutputNote (SN, 52, 9));

    engine.clearNoteOverrides();
    // Without the override the selected 38 counts again, and the offset still applies: 38 + 12 =
    // 50.
    EXPECT_TRUE (engine.isRowOutputNote (SN, 50, 10));
    EXPECT_FALSE (engine.isRowOutputNote (SN, 50, 1));
    EXPECT_FALSE (engine.isRowOutputNote (SN, 38, 10));

    // One argument is out of range in each call: rows run from 0 to 5, notes end at 127 and
    // channels begin at 1.
    EXPECT_FALSE (engine.setNoteOverride (6, 40, 10));
    EXPECT_FALSE (engine.setNoteOverride (SN, 128, 10));
    EXPECT_FALSE (engine.setNoteOverride (SN, 40, 0));
    EXPECT_FALSE (engine.setNoteOverride (-1, 40, 10));
    EXPECT_TRUE (engine.isRowOutputNote (SN, 50, 10)) << "refused overrides change nothing";
}

TEST (PatternEngineKits, RenderingUsesTheActiveKitsChannels)
{
    EngineHarness h;
    auto& engine = *h.engine;
    engine.loadPattern (patternWithRows ({ { BD, "x..............." }, { OH, "x..............." } }));

    // Activated after the load, so the pattern already in place has to pick up the new kit's
    // channels.
    ASSERT_TRUE (engine.activateProfile ("multi_channel"));
    const auto channels = engine.getRowChannels();
    const auto events = h.render (0.0, 1.0);
    // Fatal, because the lines below index both events.
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].channel, channels.at (BD));
    EXPECT_EQ (events[1].channel, channels.at (OH));
    // Without this the two checks above would also pass for a kit that puts both rows on one
    // channel.
    EXPECT_NE (events[0].channel, events[1].channel);
}

TEST (PatternEngineKits, SavingAndDeletingUserKitsReloadsTheEngine)
{
    EngineHarness h;
    auto& engine = *h.engine;

    // A copy of the factory kit, so the changes below do not touch the engine's own until it is
    // saved.
    auto kit = *engine.findProfile ("tr8s");
    kit.id = "user_copy";
    kit.name = "Copy";
    kit.isFactory = false;

    ASSERT_TRUE (engine.saveUserProfile (kit, {}, nullptr, true));
    ASSERT_TRUE (engine.findProfile ("user_copy").has_value());
    EXPECT_FALSE (engine.findProfile ("user_copy")->isFactory);

    // Saving the active kit with new channels: the saved channels win over the in-memory ones.
    ASSERT_TRUE (engine.activateProfile ("user_copy"));
    // Goes into the engine only; the local kit is unaffected and gets 7 on the next line. After
    // the save, the row must follow the saved 7 and not the 4.
    engine.setRowChannel (BD, 4);
    kit.instruments[BD].channel = 7;
    bool conflict = true;
    ASSERT_TRUE (engine.saveUserProfile (kit, {}, &conflict));
    EXPECT_FALSE (conflict);
    EXPECT_EQ (engine.getRowChannel (BD), 7);

    // The revision passed does not match the stored kit, so the save is refused, and the flag
    // tells this apart from other failures.
    EXPECT_FALSE (engine.saveUserProfile (kit, juce::String::repeatedString ("0", 64), &conflict));
    EXPECT_TRUE (conflict) << "a stale revision is a conflict";

    // The deleted kit is the active one, so the engine also has to fall back to gm_standard.
    // Deleting it a second time finds nothing and returns false.
    ASSERT_TRUE (engine.deleteUserProfile ("user_copy", {}, &conflict));
    EXPECT_FALSE (engine.findProfile ("user_copy").has_value());
    EXPECT_EQ (engine.getActiveProfileId(), "gm_standard");
    EXPECT_FALSE (engine.deleteUserProfile ("user_copy", {}));
}
