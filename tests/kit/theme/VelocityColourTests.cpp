#include "ThemeTestSupport.h"

#include <algorithm>

#include "kit/theme/Contrast.h"
#include "kit/theme/VelocityColour.h"

namespace
{

using namespace ostrel::theme;

struct VelocityColourTest : public ThemeTest {};

// The class edges in every variant, visited twice so that the remembered hit colour of the
// previous variant is never the one handed out.
TEST_F (VelocityColourTest, ClassesFollowTheActiveVariant)
{
    for (int pass = 0; pass < 2; ++pass)
        for (int row = 0; row < numVariants; ++row)
        {
            useVariant (row);
            const auto& p = current();
            const auto hit = velocityColour (110);

            EXPECT_EQ (velocityColour (127), p.mauve) << row;
            EXPECT_EQ (velocityColour (120), p.mauve) << row;
            EXPECT_EQ (velocityColour (119), hit) << row;
            EXPECT_EQ (velocityColour (100), hit) << row;
            EXPECT_EQ (velocityColour (99), p.teal) << row;
            EXPECT_EQ (velocityColour (1), p.teal) << row;
            EXPECT_TRUE (hit == p.sapphire || hit == p.blue || hit == p.sky) << row;

            // sapphire whenever it stands apart from both other classes
            if (std::min (colourDistance (p.sapphire, p.mauve), colourDistance (p.sapphire, p.teal)) >= 20.0f)
            {
                EXPECT_EQ (hit, p.sapphire) << row;
            }
        }
}

} // namespace
