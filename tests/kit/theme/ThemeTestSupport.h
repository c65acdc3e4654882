#pragma once

#include <gtest/gtest.h>

#include "kit/theme/Theme.h"

/** Leaves the process-wide theme as every test expects to find it: dark Catppuccin Mocha,
    accent from mauve, no listeners of the test's own. */
struct ThemeTest : public ::testing::Test
{
    static void resetTheme()
    {
        ostrel::theme::setCurrent ({ 0, ostrel::theme::ThemeMode::dark }, false);
        ostrel::theme::current().accentRole = ostrel::theme::Role::mauve;
        ostrel::theme::refreshAccent();
    }

    /** Makes a variant row active; accentRole as the owner would set it. */
    static void useVariant (int row, int accentRole = ostrel::theme::Role::mauve)
    {
        ostrel::theme::setCurrent ({ row / 2, row % 2 == 0 ? ostrel::theme::ThemeMode::dark : ostrel::theme::ThemeMode::light }, false);
        ostrel::theme::current().accentRole = accentRole;
        ostrel::theme::refreshAccent();
    }

    void SetUp() override      { resetTheme(); }
    void TearDown() override   { resetTheme(); }
};
