#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{

/** The "file://" address of a local file as desktop programs expect it in a drag or on the
    clipboard: the absolute path as UTF-8, every byte outside RFC 3986's unreserved set and
    "/" written as %XX (upper-case hex). "/tmp/My Clips/a b.mid" gives
    "file:///tmp/My%20Clips/a%20b.mid". An empty File gives the empty text.

    Thread: any.
*/
juce::String fileUriFor (const juce::File& file);

} // namespace ostrel
