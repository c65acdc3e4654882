/*
 * Checks the drum kit profiles embedded in the binary from two sides: as DeviceProfileLibrary
 * loads them, and as raw JSON. factoryTable holds the expected values, and the first test compares
 * it with the loaded kits position by position, so a kit added, removed or moved in the JSON needs
 * the same change here. The tests on the raw text read the same embedded data through
 * factoryListJson, to see key order and label counts as they are written. The last test picks kits
 * by fixed index and so depends on the same order.
 */
#include <gtest/gtest.h>

#include <set>

#include <KadroBinaryData.h>

#include "core/model/InstrumentRow.h"
#include "data/DeviceProfileLibrary.h"
#include "data/DeviceProfileValidation.h"
#include "kit/platform/SafeJson.h"
#include "data/KitTestFolder.h"

namespace
{

// The default is given as a note and not as an index, so the test has to follow defaultIndex to
// reach it: for D1 of gm_standard, variants[defaultIndex].note must be 43, and there must be 54
// variants.
struct RowCell { int defaultNote; int variants; };

struct FactoryRow
{
    const char* id;
    const char* name;
    const char* vendor;
    bool legacy;
    // One channel per row, in the same order as rows: all (10) puts the six rows on channel 10,
    // while oneToSix gives BD channel 1 and OH channel 6.
    std::array<int, 6> channels;
    std::array<RowCell, 6> rows;   // BD, SN, D1, D2, CH, OH
};

// Spells the channel out six times, because an array initialised with fewer values would fill the
// others with 0.
constexpr std::array<int, 6> all (int channel)   { return { channel, channel, channel, channel, channel, channel }; }
constexpr std::array<int, 6> oneToSix { 1, 2, 3, 4, 5, 6 };

// Kept in the order of the embedded list, since kits are matched by position and not by id. The
// indexes in TheKitsGivenInFull count from here too: gm_standard is 0, multi_channel 12, atlas_2
// 17, elektron 22 and microtonic 24.
const FactoryRow factoryTable[] = {
    { "gm_standard", "General MIDI", "Standard", false, all (10), {{ {36,2}, {38,4}, {43,54}, {37,54}, {42,3}, {46,2} }} },
    { "bitwig_drum_machine_acoustic", "Bitwig - Acoustic", "Bitwig", false, all (1), {{ {36,1}, {37,3}, {44,8}, {43,8}, {38,2}, {39,2} }} },
    { "bitwig_drum_machine", "Bitwig - Electronic", "Bitwig", false, all (1), {{ {36,2}, {37,3}, {44,7}, {43,7}, {38,2}, {39,2} }} },
    { "bitwig_drum_machine_legendary", "Bitwig - Legendary", "Bitwig", false, all (1), {{ {36,2}, {37,3}, {44,7}, {43,7}, {38,2}, {39,2} }} },
    { "bitwig_acoustic_ludwig_1_clean", "Bitwig - Ludwig 1", "Bitwig", true, all (1), {{ {36,1}, {37,3}, {44,12}, {43,12}, {38,4}, {39,4} }} },
    { "bitwig_acoustic_ludwig_2", "Bitwig - Ludwig 2", "Bitwig", true, all (1), {{ {36,1}, {37,3}, {44,12}, {43,12}, {38,6}, {39,6} }} },
    { "bitwig_legend_606_normal", "Bitwig - Legend 606 Normal", "Bitwig", true, all (1), {{ {36,1}, {37,1}, {44,3}, {43,3}, {38,2}, {39,2} }} },
    { "bitwig_legend_606_multi", "Bitwig - Legend 606 Multi", "Bitwig", true, all (1), {{ {36,1}, {37,1}, {44,3}, {43,3}, {38,2}, {39,2} }} },
    { "bitwig_legend_808_normal", "Bitwig - Legend 808 Normal", "Bitwig", true, all (1), {{ {36,3}, {37,4}, {41,14}, {47,14}, {38,3}, {39,3} }} },
    { "bitwig_legend_808_multi", "Bitwig - Legend 808 Multi", "Bitwig", true, all (1), {{ {36,2}, {37,3}, {41,11}, {47,11}, {38,2}, {39,2} }} },
    { "bitwig_legend_909_normal", "Bitwig - Legend 909 Normal", "Bitwig", true, all (1), {{ {36,2}, {37,3}, {41,7}, {43,7}, {38,2}, {39,2} }} },
    { "bitwig_legend_909_multi", "Bitwig - Legend 909 Multi", "Bitwig", true, all (1), {{ {36,2}, {37,4}, {41,9}, {47,9}, {38,3}, {39,3} }} },
    { "multi_channel", "Generic Multi-Channel (Ch 1-6)", "Standard", false, oneToSix, {{ {60,1}, {60,1}, {60,1}, {60,1}, {60,1}, {60,1} }} },
    { "tr8s", "Roland TR-8S", "Roland", false, all (10), {{ {36,2}, {38,2}, {43,14}, {37,14}, {42,2}, {46,2} }} },
    { "boom_chick", "Cre8audio Boom Chick", "Cre8audio", false, all (10), {{ {36,2}, {38,2}, {43,8}, {48,8}, {42,2}, {46,2} }} },
    { "uvi_beatbox", "UVI BeatBox Anthology", "UVI", false, all (1), {{ {36,20}, {38,4}, {43,10}, {49,10}, {42,2}, {46,1} }} },
    { "playbeat", "Audiomodern Playbeat 4", "Audiomodern", false, all (1), {{ {36,8}, {37,8}, {38,8}, {39,8}, {40,8}, {41,8} }} },
    { "atlas_2", "Algonaut Atlas 2", "Algonaut", false, all (1), {{ {36,64}, {37,64}, {38,64}, {39,64}, {40,64}, {41,64} }} },
    { "xo", "XLN Audio XO", "XLN Audio", false, all (1), {{ {36,8}, {37,8}, {38,8}, {39,8}, {40,8}, {41,8} }} },
    { "drumcomputer", "Sugar Bytes DrumComputer (SB Init)", "Sugar Bytes", false, all (1), {{ {32,8}, {38,8}, {40,8}, {43,8}, {45,8}, {47,8} }} },
    { "triaz", "Wave Alchemy Triaz", "Wave Alchemy", false, all (1), {{ {36,12}, {37,12}, {38,12}, {39,12}, {40,12}, {41,12} }} },
    { "gforce_dmx", "GForce Oberheim DMX", "GForce Software", false, all (1), {{ {36,3}, {38,4}, {41,15}, {49,15}, {42,2}, {46,1} }} },
    { "elektron", "Elektron Digitakt / Syntakt", "Elektron", false, oneToSix, {{ {60,1}, {60,1}, {60,1}, {60,1}, {60,1}, {60,1} }} },
    { "uvi_falcon_drums", "UVI Falcon Modular Drums", "UVI", false, all (1), {{ {36,1}, {38,2}, {39,4}, {49,4}, {42,1}, {44,1} }} },
    { "microtonic", "Sonic Charge Microtonic", "Sonic Charge", false, all (1), {{ {36,8}, {37,8}, {38,8}, {39,8}, {41,8}, {43,8} }} },
    { "myth_rhythm", "Oceanswift Myth Rhythm", "Oceanswift", false, all (1), {{ {60,16}, {61,16}, {62,16}, {63,16}, {64,16}, {65,16} }} },
    { "baby_audio_tekno", "Baby Audio Tekno", "Baby Audio", false, all (1), {{ {36,4}, {38,6}, {43,22}, {46,22}, {40,4}, {42,2} }} },
    { "cherry_audio_kr55c", "Cherry Audio KR-55C", "Cherry Audio", false, all (1), {{ {36,1}, {38,1}, {43,8}, {37,8}, {42,1}, {44,1} }} },
};

juce::var factoryListJson()
{
    juce::var list;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
    // compile in a function that returns one. A failed parse is reported here and the caller still
    // goes on.
    EXPECT_TRUE (SafeJson::parse (juce::String::fromUTF8 (KadroBinaryData::factory_profiles_json,
                                                          KadroBinaryData::factory_profiles_jsonSize), list).wasOk());
    return list;
}

std::vector<DeviceProfiles::DeviceProfile> factoryKitsInListOrder()
{
    // Declared before the library, so the per-user paths already point into the temporary folder
    // when the library is constructed, and still do when it is destroyed.
    const KitTestFolder folder;
    DeviceProfileLibrary library;
    // Empties the list first, so the result holds just what loadFactoryProfiles adds, in the order
    // it adds it.
    library.profiles.clear();
    library.loadFactoryProfiles();
    return library.profiles;
}

} // namespace

TEST (FactoryProfiles, EveryRowOfTheTable)
{
    const auto kits = factoryKitsInListOrder();
    // Fatal, because the loop indexes factoryTable by the kit's position and a surplus kit would
    // read past its end.
    ASSERT_EQ (kits.size(), std::size (factoryTable));

    for (size_t i = 0; i < kits.size(); ++i)
    {
        const auto& expected = factoryTable[i];
        const auto& kit = kits[i];
        SCOPED_TRACE (expected.id);

        EXPECT_EQ (kit.id, expected.id);
        EXPECT_EQ (kit.name, expected.name);
        EXPECT_EQ (kit.vendor, expected.vendor);
        EXPECT_EQ (kit.legacyFactory, expected.legacy);
        EXPECT_TRUE (kit.isFactory);
        EXPECT_TRUE (kit.description.isNotEmpty());
        // Fatal as well, since instruments.at (row) below needs an entry for each row.
        ASSERT_EQ (kit.instruments.size(), 6u);

        for (int row = 0; row < numInstrumentRows; ++row)
        {
            SCOPED_TRACE (row);
            const auto& mapping = kit.instruments.at (row);
            const auto& cell = expected.rows[(size_t) row];

            EXPECT_EQ (mapping.channel, expected.channels[(size_t) row]);
            // The order of these checks matters: first the count, then defaultIndex within 0 and
            // that count, and only then is it used as an index. A row with one variant, such as OH
            // of uvi_beatbox, therefore accepts only index 0.
            ASSERT_EQ ((int) mapping.variants.size(), cell.variants);
            ASSERT_GE (mapping.defaultIndex, 0);
            ASSERT_LT (mapping.defaultIndex, cell.variants);
            EXPECT_EQ (mapping.variants[(size_t) mapping.defaultIndex].note, cell.defaultNote);

            std::set<int> seen;
            for (const auto& variant : mapping.variants)
            {
                EXPECT_TRUE (variant.note >= 0 && variant.note <= 127) << variant.note;
                // insert gives false in second when the note is already there. The set is new for
                // each row, so rows may share notes, as the six rows of multi_channel do with 60,
                // but one row may not offer a note twice.
                EXPECT_TRUE (seen.insert (variant.note).second) << "duplicate note " << variant.note;
                EXPECT_TRUE (variant.label.trim().isNotEmpty());
            }
        }
    }
}

TEST (FactoryProfiles, ListTextFollowsTheFormat)
{
    const auto list = factoryListJson();
    // getArray returns null for anything but an array, so the loop below relies on this check.
    ASSERT_TRUE (list.isArray());
    ASSERT_EQ (list.size(), 28);

    int legacyCount = 0;

    for (const auto& entry : *list.getArray())
    {
        const auto& properties = entry.getDynamicObject()->getProperties();
        const auto id = entry["id"].toString();
        SCOPED_TRACE (id);

        // "legacy_factory" sits right after "id" when present.
        juce::StringArray keys;
        // The property set keeps the order in which keys were read, so comparing the two arrays
        // checks the order as well as the names, and a key too many fails too.
        for (const auto& p : properties)
            keys.add (p.name.toString());

        const bool legacy = keys.contains ("legacy_factory");
        legacyCount += legacy ? 1 : 0;
        const juce::StringArray expectedKeys = legacy
            ? juce::StringArray { "id", "legacy_factory", "name", "vendor", "description", "instruments" }
            : juce::StringArray { "id", "name", "vendor", "description", "instruments" };
        EXPECT_EQ (keys, expectedKeys);

        // One label per note in every row, as written in the file.
        for (const auto& row : entry["instruments"].getDynamicObject()->getProperties())
            EXPECT_EQ (row.value["notes"].size(), row.value["labels"].size()) << row.name.toString();
    }

    // The same number of rows in factoryTable is marked legacy.
    EXPECT_EQ (legacyCount, 8);
}

TEST (FactoryProfiles, EveryKitWithoutItsIdPassesTheStrictCheck)
{
    // The kits as the writer gives them, and the list's own entries.
    for (const auto& kit : factoryKitsInListOrder())
    {
        SCOPED_TRACE (kit.id);
        auto json = kit.toJson();
        // Only the id is taken out of the writer's output, so toJson must not produce anything
        // else that the check refuses.
        json.getDynamicObject()->removeProperty ("id");
        EXPECT_TRUE (validateDeviceProfileJson (json).empty());
    }

    const auto list = factoryListJson();

    for (const auto& entry : *list.getArray())
    {
        SCOPED_TRACE (entry["id"].toString());
        // A deep copy: copying the var alone would share the object, and the removals below would
        // change the entry inside list.
        auto copy = entry.clone();
        copy.getDynamicObject()->removeProperty ("id");
        // Most entries lack this key, and removing a missing property does nothing.
        copy.getDynamicObject()->removeProperty ("legacy_factory");
        const auto issues = validateDeviceProfileJson (copy);
        EXPECT_TRUE (issues.empty()) << (issues.empty() ? "" : (issues[0].path + " " + issues[0].message).toStdString());
    }
}

TEST (FactoryProfiles, TheKitsGivenInFull)
{
    const auto kits = factoryKitsInListOrder();
    const auto& gm = kits[0];
    EXPECT_EQ (gm.description, "Complete GM percussion map on channel 10, with optional GM2 extensions explicitly labeled. "
                               "GM2 sounds require a compatible destination kit.");
    EXPECT_EQ (gm.instruments.at (SN).variants[3].label, "Side Stick");
    // The table expects note 37 as this row's default, so it must sit at index 6: a default need
    // not be the first variant.
    EXPECT_EQ (gm.instruments.at (D2).defaultIndex, 6);
    // General MIDI percussion starts at note 35 and GM2 extends it down to 27, so this is one of
    // the labelled extensions. Index 53 below is the last of the row's 54 variants.
    EXPECT_EQ (gm.instruments.at (D1).variants[40].note, 27);
    EXPECT_EQ (gm.instruments.at (D1).variants[40].label, "High Q (GM2)");
    EXPECT_EQ (gm.instruments.at (D1).variants[53].label, "Open Surdo (GM2)");
    EXPECT_EQ (gm.instruments.at (CH).variants[1].label, "Shaker (GM2)");

    const auto& multi = kits[12];
    EXPECT_EQ (multi.id, "multi_channel");
    // Labels count from 1 and rows from 0, so row 0 reads "Ch 1", in step with the channels in
    // oneToSix.
    for (int row = 0; row < numInstrumentRows; ++row)
        EXPECT_EQ (multi.instruments.at (row).variants[0].label, "Ch " + juce::String (row + 1));

    const auto& elektron = kits[22];
    EXPECT_EQ (elektron.instruments.at (OH).variants[0].label, "Track 6 base note");

    const auto& microtonic = kits[24];
    // The last of the row's eight variants, which the table expects to be note 43.
    EXPECT_EQ (microtonic.instruments.at (OH).defaultIndex, 7);
    EXPECT_EQ (microtonic.instruments.at (BD).variants[7].label, "Drum Channel 8");

    const auto& atlas = kits[17];
    // Index 63 is the last of 64 pads: counting up from note 36 gives 36 + 63 = 99.
    EXPECT_EQ (atlas.instruments.at (CH).variants[63].note, 99);
    EXPECT_EQ (atlas.instruments.at (CH).variants[63].label, "Pad 64");

    int namingProduct = 0;
    for (const auto& kit : kits)
        namingProduct += kit.description.contains ("Kadro") ? 1 : 0;
    EXPECT_EQ (namingProduct, 4);
}
