#pragma once

#include <deque>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/model/PatternData.h"
#include "overlays/PresetSelectOverlay.h"   // the browser's entry and category records

class PatternEngine;

/** The lists the editor hands the pattern browser and its dialogs, built from the
    engine's pattern library. Pure functions of the library; message thread (the library
    lives there). */
namespace PatternBrowserLists
{
    /** Categories in byte order: "Basic Patterns" (with "Init / Empty" first), every
        category and tag of the library except "User"; each lists the patterns whose
        trimmed category or tag matches ignoring case. "User" comes last with every user
        pattern. Names that collect nothing are left out. */
    std::vector<PatternBrowserCategory> buildCategories (const PatternEngine& engine);

    /** The recent list as entries, skipping indexes outside the library and repeats. */
    std::vector<PatternBrowserEntry> buildRecentEntries (const PatternEngine& engine, const std::deque<int>& recent);

    /** The category box of the save and rename dialogs: the preferred category, "User",
        then the library's categories; trimmed, non-empty, no repeats ignoring case. */
    juce::StringArray userPatternCategoryChoices (const PatternEngine& engine, const juce::String& preferred);

    /** The "Recent Presets" menu: item k + 1 for recent position k inside the library
        ("category - name"), ticked when it is the selected library index. */
    juce::PopupMenu buildRecentPresetsMenu (const PatternEngine& engine, const std::deque<int>& recent, int selectedPatternIndex);

    PatternBrowserEntry makeEntry (const PatternEngine& engine, int libraryIndex, const juce::String& category);
    /** The whole pattern as one text (its JSON with routing): rows compare it with what
        the library holds when they act. */
    juce::String contentOf (const Kadro::PatternData& pattern);
    PatternBrowserEntry makeInitEntry();

    /** Where an entry's pattern stands in the library now (its index from an earlier read
        may name another one): exact is the first index of its identity (trimmed name and
        own category ignoring case, user or built-in) with the entry's content, identity the
        first of its identity at all; -1 where there is none. "Init / Empty" is -2 in both. */
    struct Whereabouts
    {
        int exact = -1;
        int identity = -1;
    };
    Whereabouts findEntryPattern (const PatternEngine& engine, const PatternBrowserEntry& entry);
}
