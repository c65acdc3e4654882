#pragma once

#include <map>
#include <vector>

/** Which of the active kit's variants sound, per row.

    Bit i of a row stands for variant i of that row's variant list; a set bit makes the
    variant sound, and several set bits sound together as note layers. A row missing from
    the map has nothing selected. A bit list may be longer or shorter than the variant
    list: every reader stops at the shorter of the two.

    Thread: any (plain value; copying allocates).
*/
using VariantSelection = std::map<int, std::vector<bool>>;
