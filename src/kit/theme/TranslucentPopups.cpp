/*
 * Answers from a stored override while one is set and otherwise asks JUCE on each call, so an
 * empty optional brings the desktop's answer back.
 */
#include "kit/theme/TranslucentPopups.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::theme
{

namespace
{
std::optional<bool>& forced()
{
    static std::optional<bool> value;
    return value;
}
} // namespace

bool translucentPopupsAvailable()
{
    if (forced().has_value())
        return *forced();

    return juce::Desktop::canUseSemiTransparentWindows();
}

void setTranslucentPopupsForTesting (std::optional<bool> available)
{
    forced() = available;
}

} // namespace ostrel::theme
