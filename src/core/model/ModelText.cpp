/*
 * Compares texts without their outer white space and reduces integer lists to ascending sets,
 * working on copies.
 */
#include "core/model/ModelText.h"

#include <algorithm>

bool trimmedEquals (const juce::String& a, const juce::String& b)
{
    return a.trim() == b.trim();
}

std::vector<int> sortedUnique (std::vector<int> values)
{
    std::sort (values.begin(), values.end());
    // std::unique drops only neighbouring duplicates, hence the sort first: 3, 1, 3 becomes 1, 3,
    // 3 and then 1, 3.
    values.erase (std::unique (values.begin(), values.end()), values.end());
    return values;
}
