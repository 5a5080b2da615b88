/*
 * Checks that resizing the window keeps the aspect ratio and size limits of the picture inside the
 * frame, not of the window as a whole. Each test starts from a picture rectangle, adds the frame
 * to get window bounds, passes them through WindowRule::check and, where the picture matters,
 * takes the frame off again. Apart from the rounding test, every case runs both without a frame
 * and with a lopsided one, so a rule that forgot the frame would fail the second round.
 */
#include "app/BorderBoundsConstrainer.h"
#include "layout/PanelLayout.h"

#include <gtest/gtest.h>

namespace
{
    /** The window's rule as the application sets it up, with a given frame around the picture. */
    struct WindowRule
    {
        explicit WindowRule (juce::BorderSize<int> frame)
        {
            rule.frameBorder = frame;
            // The cast forces a floating-point division. The picture is narrower than it is high,
            // so an integer division would give a ratio of 0.
            rule.setFixedAspectRatio ((double) PanelLayout::referenceWidth / PanelLayout::referenceHeight);
            rule.setSizeLimits (PanelLayout::minimumWidth, PanelLayout::minimumHeight, PanelLayout::referenceWidth, PanelLayout::referenceHeight);
        }

        // The bounds are a copy that checkBounds adjusts in place, and the adjusted copy is
        // returned. The four flags name the edges being dragged, and all false means a move. The
        // 4000 by 4000 area leaves ample room around the windows used here.
        juce::Rectangle<int> check (juce::Rectangle<int> bounds, juce::Rectangle<int> previous,
                                    bool top, bool left, bool bottom, bool right)
        {
            rule.checkBounds (bounds, previous, { 0, 0, 4000, 4000 }, top, left, bottom, right);
            return bounds;
        }

        BorderBoundsConstrainer rule;
    };

    const juce::BorderSize<int> noFrame;
    // The order is top, left, bottom, right. The top is 44 and the bottom 5, so mixing up the
    // edges changes the result.
    const juce::BorderSize<int> frameAndMenu { 20 + 24, 1, 5, 1 };   // title bar + menu bar, sides, bottom
}

TEST (BorderBoundsConstrainer, MovingKeepsTheDraggedCornerAndSize)
{
    for (const auto& frame : { noFrame, frameAndMenu })
    {
        WindowRule window (frame);
        const auto previous = frame.addedTo (juce::Rectangle<int> (100, 100, 370, 397));
        const auto moved = previous.withPosition (333, 222);

        // No edge is being dragged, so the new position has to come back untouched, without any
        // recentring.
        EXPECT_EQ (window.check (moved, previous, false, false, false, false), moved);
    }
}

TEST (BorderBoundsConstrainer, StretchingAnEdgeGrowsAboutTheUnchangedCentre)
{
    for (const auto& frame : { noFrame, frameAndMenu })
    {
        WindowRule window (frame);
        const auto previous = frame.addedTo (juce::Rectangle<int> (400, 300, 370, 397));
        const auto dragged = previous.withWidth (previous.getWidth() + 60);

        const auto result = window.check (dragged, previous, false, false, false, true);
        const auto picture = frame.subtractedFrom (result);

        // Widening by 60 takes the picture from 370 to 430, and the height has to follow: 430 *
        // 580 / 540 is about 461.9. Rounded to 461 or 462, the ratio is still within the 0.003
        // allowed.
        EXPECT_EQ (picture.getWidth(), 430);
        EXPECT_NEAR (picture.getWidth() / (double) picture.getHeight(), 540.0 / 580.0, 0.003);
        // One pixel of tolerance covers the halves lost when an odd size is centred in whole
        // pixels.
        EXPECT_NEAR (result.getCentreX(), previous.getCentreX(), 1);
        EXPECT_NEAR (result.getCentreY(), previous.getCentreY(), 1);
    }
}

TEST (BorderBoundsConstrainer, LimitsAndRatioHoldForThePictureArea)
{
    struct Case { int width, height; int expectedWidth, expectedHeight; };
    const Case cases[] {
        { 2000, 2000, 540, 580 },   // larger than the picture: its full size
        { 100, 100, 219, 235 },     // smaller than the smallest: the smallest
        { 540, 580, 540, 580 },
    };

    for (const auto& frame : { noFrame, frameAndMenu })
    {
        for (const auto& c : cases)
        {
            WindowRule window (frame);
            const auto previous = frame.addedTo (juce::Rectangle<int> (500, 400, 370, 397));
            // The case sizes describe the picture, so the frame is added before the check and
            // removed after it. The same expected numbers then hold for both frames.
            const auto asked = frame.addedTo (juce::Rectangle<int> (500, 400, c.width, c.height));

            const auto picture = frame.subtractedFrom (window.check (asked, previous, false, false, true, true));

            EXPECT_EQ (picture.getWidth(), c.expectedWidth) << c.width << "x" << c.height;
            EXPECT_EQ (picture.getHeight(), c.expectedHeight) << c.width << "x" << c.height;
        }
    }
}

TEST (BorderBoundsConstrainer, CentringHalvesTruncateTowardZero)
{
    WindowRule window (noFrame);
    // Odd sizes are chosen so that both halves have a remainder to lose: 371 / 2 is 185 and 399 /
    // 2 is 199.
    const juce::Rectangle<int> previous (10, 10, 371, 399);
    const auto result = window.check (previous.withWidth (400), previous, false, false, false, true);

    // Centre x = 10 + 371 / 2 = 195, so x = 195 - width / 2 with the integer halves truncated.
    EXPECT_EQ (result.getX(), 10 + 371 / 2 - result.getWidth() / 2);
    // The centre lies at y = 10 + 199 = 209, and half of the new height, truncated as well, is
    // taken from it.
    EXPECT_EQ (result.getY(), 10 + 399 / 2 - result.getHeight() / 2);
}
