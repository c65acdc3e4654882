#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The per-user folders Kadro's stores write through SafeFile: the product folder
    (settings, user patterns), kits, projects, and the folder shared with the maker's other
    plug-ins (auto-advance). */
std::vector<juce::File> savedFileFolders();

/** Removes from those folders the temporaries of saves killed midway, when last modified
    more than an hour before now: a younger one may be another window's save in flight.
    Gives how many went.

    Thread: any; runs when a plug-in instance starts. */
int removeStaleSaveTemporaries (juce::Time now = juce::Time::getCurrentTime());
