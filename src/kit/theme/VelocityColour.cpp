/*
 * Sorts a velocity into three colour classes and remembers the middle colour until the active
 * variant changes.
 */
#include "kit/theme/VelocityColour.h"

#include <algorithm>

#include "kit/theme/Contrast.h"
#include "kit/theme/Theme.h"

namespace ostrel::theme
{

juce::Colour velocityColour (int velocity)
{
    const auto& p = current();

    if (velocity >= 120)
        return p.mauve;
    if (velocity < 100)
        return p.teal;

    // the hit class: the first blue that stands apart from both other classes
    static int cachedVariant = -1;
    static juce::Colour cachedHit;

    if (const auto variant = p.variant; variant != cachedVariant)
    {
        const auto apart = [&p] (juce::Colour c)
        {
            return std::min (colourDistance (c, p.mauve), colourDistance (c, p.teal));
        };

        // If sapphire's nearer distance is 15, it is passed over; blue at 25 and sky at 30 then
        // give sky, and a tie gives blue.
        cachedHit = apart (p.sapphire) >= 20.0f ? p.sapphire : (apart (p.blue) >= apart (p.sky) ? p.blue : p.sky);
        cachedVariant = variant;
    }

    return cachedHit;
}

} // namespace ostrel::theme
