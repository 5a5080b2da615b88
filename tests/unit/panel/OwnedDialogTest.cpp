/*
 * Checks placeBeside against a table of owners and wanted sizes: every row expects one exact
 * rectangle, which must also lie wholly on the screen.
 */
#include "panel/OwnedDialog.h"

#include <gtest/gtest.h>

TEST (OwnedDialog, ADialogGoesBesideItsOwnerWhereTheScreenHasRoom)
{
    using R = juce::Rectangle<int>;
    const R screen (0, 0, 1280, 1000);
    constexpr int gap = 8, narrowest = 360;

    struct Case { const char* what; R owner; R wanted; R placed; };
    // With room on the right, x is the owner's right edge plus the gap: 100 + 370 + 8 = 478. On
    // the left it is 800 - 8 - 660 = 132. Narrowed to the right, 1280 - 778 leaves 502.
    const Case cases[] {
        { "room on the right", R (100, 200, 370, 420), R (0, 0, 660, 380), R (478, 200, 660, 380) },
        { "room on the left only", R (800, 200, 370, 420), R (0, 0, 660, 380), R (132, 200, 660, 380) },
        { "neither: the right has more, narrowed to it", R (400, 200, 370, 420), R (0, 0, 660, 380), R (778, 200, 502, 380) },
        { "neither: the left has more", R (500, 200, 370, 420), R (0, 0, 660, 380), R (0, 200, 492, 380) },
        { "no room at all: the narrowest, on the screen over the owner", R (100, 200, 1080, 420), R (0, 0, 660, 380),
          R (920, 200, 360, 380) },
        { "an owner low on the screen: the dialog is lifted onto it", R (100, 800, 370, 420), R (0, 0, 660, 380),
          R (478, 620, 660, 380) },
        { "taller than the screen", R (100, 0, 370, 420), R (0, 0, 660, 1400), R (478, 0, 660, 1000) },
        { "a screen that does not start at 0", R (1380, 100, 370, 420), R (0, 0, 660, 380), R (1758, 100, 660, 380) },
    };

    for (const auto& c : cases)
    {
        // Only the last row's description contains "start at", and that text selects the second
        // screen, so rewording it changes what the row tests.
        const auto onScreen = juce::String (c.what).contains ("start at") ? R (1280, 0, 1920, 1080) : screen;
        const auto placed = placeBeside (c.owner, c.wanted, narrowest, onScreen, gap);
        EXPECT_EQ (placed, c.placed) << c.what << ": " << placed.toString();
        EXPECT_TRUE (onScreen.contains (placed)) << c.what;
    }
}
