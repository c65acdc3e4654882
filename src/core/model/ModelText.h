#pragma once

#include <vector>

#include <juce_core/juce_core.h>

/*  Small comparisons the model, the editor and the browsers share. Thread: any. */

/** Both texts trimmed of leading and trailing white space, then compared exactly. */
bool trimmedEquals (const juce::String& a, const juce::String& b);

/** The list sorted ascending with duplicates removed. */
std::vector<int> sortedUnique (std::vector<int> values);
