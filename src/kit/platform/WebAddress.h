#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{

/** The one rule for a web address the kit may fetch or hand to the desktop's browser.

    Accepted: "https://" followed by a host (with an optional port) and an optional path,
    query and fragment, written only with the characters of RFC 3986's unreserved and
    reserved sets ("%" only before two hexadecimal digits) minus the quote and the
    dollar sign. Plain "http://" is accepted only for the loopback hosts 127.0.0.1,
    [::1] and localhost, which the tests serve. Blanks, controls, quotes, backticks,
    "$", "\", non-ASCII characters, other schemes and a missing host are refused: an
    address from a feed or a setting must never be able to become a command.

    Thread: any. No state.
*/
struct WebAddress
{
    static bool isAllowed (const juce::String& url);

    /** True when url is an allowed address whose host is 127.0.0.1, [::1] or localhost. */
    static bool isLoopback (const juce::String& url);

    /** The host of an allowed address, lower-cased, without brackets or port; empty for
        an address that is not allowed. */
    static juce::String hostOf (const juce::String& url);
};

} // namespace ostrel
