/*
 * Checks that an instrument row's note selector mirrors the active kit and that a pick in it
 * reaches the pattern engine. The tests read the selector's root menu through helpers that flatten
 * it into plain items. Picks are sent with synchronous notification, so the row's handling has
 * finished by the next line. The menu is a snapshot of the kit it was built from, so after a kit
 * change it has to be rebuilt before its items count as current.
 */
#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "core/KadroAudioProcessor.h"

namespace
{
    // Note 36 appears twice and some labels are empty on purpose: the repeats test which variant
    // gets the tick, the blanks test the fallback to a note name.
    const juce::String fixtureKit = R"({
      "id": "user_fixture", "name": "Fixture", "vendor": "Tests", "description": "",
      "instruments": {
        "BD": { "notes": [36, 35, 36], "labels": ["Kick", "", "Kick Again"], "default_index": 0, "channel": 10 },
        "SN": { "notes": [38], "labels": [""], "default_index": 0, "channel": 2 }
      }
    })";

    struct Item { juce::String text; bool ticked; int id; };

    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (! item.isSeparator)
                items.push_back ({ item.text, item.isTicked, item.itemID });
        }
        return items;
    }

    // Returns the first submenu and writes its text to title, which stays untouched when there is
    // none. The pointer belongs to menu, so it must not be used after the row rebuilds.
    const juce::PopupMenu* channelMenuOf (const juce::PopupMenu& menu, juce::String& title)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().subMenu != nullptr)
            {
                title = it.getItem().text;
                return it.getItem().subMenu.get();
            }
        return nullptr;
    }
}

TEST (InstrumentRowComponent, ItemsAndTicksFollowTheKit)
{
    EditorHarness h;
    activateFixtureKit (h, "user_fixture", fixtureKit);
    auto& kick = h.editor->getInstrumentRow (BD);
    kick.rebuild();

    const auto items = itemsOf (*kick.getSelector().getRootMenu());
    ASSERT_GE (items.size(), 4u);
    EXPECT_EQ (items[0].text, "Kick - MIDI 36 (C1)");
    EXPECT_EQ (items[1].text, "MIDI 35 (B0)");
    EXPECT_EQ (items[2].text, "Kick Again - MIDI 36 (C1)");
    EXPECT_TRUE (items[0].ticked);
    EXPECT_FALSE (items[2].ticked) << "only the first variant on the current note is ticked";
    EXPECT_EQ (kick.getSelector().getSelectedId(), 1);
    EXPECT_EQ (kick.rowDisplayName(), "Kick");

    juce::String title;
    const auto* channels = channelMenuOf (*kick.getSelector().getRootMenu(), title);
    ASSERT_NE (channels, nullptr);
    EXPECT_EQ (title, "MIDI channel (current: 10)");
    const auto channelItems = itemsOf (*channels);
    ASSERT_EQ (channelItems.size(), 16u);
    EXPECT_EQ (channelItems[9].text, "Channel 10 (current)");
    EXPECT_EQ (channelItems[0].text, "Channel 1");

    auto& snare = h.editor->getInstrumentRow (SN);
    snare.rebuild();
    // Note 38 is two semitones above 36, which the menu calls C1, hence D1.
    EXPECT_EQ (snare.rowDisplayName(), "D1") << "an unlabelled sound shows its note's name";
    EXPECT_EQ (h.editor->getInstrumentRow (D1).rowDisplayName(), "Row 3") << "the kit has no such row";
    EXPECT_EQ (itemsOf (*h.editor->getInstrumentRow (D1).getSelector().getRootMenu()).front().text.contains ("MIDI"), true)
        << "the General MIDI list stands in";
}

TEST (InstrumentRowComponent, AChannelPickReachesPlayback)
{
    EditorHarness h;
    auto& d = h.driver;
    d.setSections ({ { rowPattern (BD, "x...............") } });
    h.processor().patternEngine.loadPattern (rowPattern (BD, "x..............."));   // the slot on show
    auto& kick = h.editor->getInstrumentRow (BD);
    int changes = 0;
    // The editor's own handler is kept and called from the counting wrapper; without it the pick
    // might stop at the row.
    auto forward = kick.onChange;
    kick.onChange = [&] { ++changes; forward(); };

    // Channel ids run on from the first, which is channel 1, so + 4 picks channel 5.
    kick.getSelector().setSelectedId (InstrumentRowComponent::firstChannelItemId + 4, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (h.processor().patternEngine.getRowChannel (BD), 5);

    const auto events = d.playBlocks (2);
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.front().channel, 5);
    EXPECT_EQ (events.front().note, 36);
}

TEST (InstrumentRowComponent, APickFromAnOlderKitOnlyRebuilds)
{
    EditorHarness h;
    auto& kick = h.editor->getInstrumentRow (BD);
    kick.rebuild();
    int changes = 0;
    kick.onChange = [&] { ++changes; };

    activateFixtureKit (h, "user_fixture", fixtureKit);   // the menu still lists the old kit
    kick.getSelector().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (kick.rowDisplayName(), "Kick");
    EXPECT_EQ (itemsOf (*kick.getSelector().getRootMenu())[0].text, "Kick - MIDI 36 (C1)");

    // The same id now matches the rebuilt list: id 2 is the second note, 35. The engine gets it
    // although onChange was replaced, so the row stores the note itself.
    kick.getSelector().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (h.processor().patternEngine.getRowNote (BD), 35);
}
