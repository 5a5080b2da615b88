/*
 * Exercises a pair of faders that act as one control once hovering the gap between them has linked
 * them. Nearly every test builds a fresh GroupUnderTest, sets start levels with show(), which also
 * empties the message log, then moves a slider, delivers a mouse event or calls the group
 * directly. The results are read back as slider values, rectangles, thumb pictures and action
 * messages. Since drain() clears the log, a second drain reports only what was sent after the
 * first. Expected numbers rest on the panel's design sizes and the faders' 0.25 dB interval, so a
 * change to either means working them out again.
 */
#include "unit/controls/GroupUnderTest.h"

#include <gtest/gtest.h>

using namespace ControlsTest;

namespace
{
    // A fader range with the step a linked drag or wheel event should make. The 289 pixels are the
    // 321-pixel fader less a 16-pixel thumb radius at each end, which gives 4.25 for the input and
    // 3.6125 for the output.
    struct LinkCase
    {
        const char* name;
        juce::Range<double> range;
        double expectedStep;
    };

    // One linked step is the pixel length of half a dB, taken at the bottom of the range: 289
    // pixels of travel over 34 dB for the input, over 40 dB for the output.
    const LinkCase linkCases[] = {
        { "sliderGroupIn", inputRange(), 289.0 * 0.5 / 34.0 },
        { "sliderGroupOut", outputRange(), 289.0 * 0.5 / 40.0 },
    };
}

TEST (SliderStereoGroup, LinkStripAndStepAtDesignScale)
{
    for (const auto& c : linkCases)
    {
        SCOPED_TRACE (c.name);
        GroupUnderTest t (c.name, c.range);

        EXPECT_EQ (t.left().getBounds(), juce::Rectangle<int> (0, 5, 25, 321));
        EXPECT_EQ (t.right().getBounds(), juce::Rectangle<int> (32, 5, 25, 321));

        // From 2 pixels right of the left fader's centre (12) to the right fader's centre (44).
        EXPECT_EQ (t.group.getLinkArea(), juce::Rectangle<int> (14, 3, 30, 321));
        EXPECT_NEAR (t.group.getLinkStep(), c.expectedStep, 1.0e-4);
        // Pixel positions fall as values rise, so subtracting two positions in the wrong order
        // would give a negative length and turn linked steps around.
        EXPECT_GT (t.group.getLinkStep(), 0.0);
    }
}

TEST (SliderStereoGroup, FadersAreInsetByTheThumbRadiusEvenWhenTheGroupKeepsItsSize)
{
    // The group had its design size before the thumbs were scaled, so scaling them did not
    // resize it: the faders must still take the 16-pixel thumb radius into their travel.
    GroupUnderTest t ("sliderGroupIn", inputRange());

    // The top of the range sits one radius down, at 16, and the bottom at 321 - 16 = 305. Without
    // the inset they would be at 0 and 321, and the link step would come out too large.
    for (auto* fader : { &t.left(), &t.right() })
    {
        EXPECT_FLOAT_EQ (fader->getPositionOfValue (34.0), 16.0f);
        EXPECT_FLOAT_EQ (fader->getPositionOfValue (0.0), 305.0f);
    }
}

TEST (SliderStereoGroup, HoverInTheStripLinksAndLeavingUnlinks)
{
    GroupUnderTest t ("sliderGroupIn", inputRange());
    const auto strip = t.group.getLinkArea();

    // The strip covers x 14 to 43 and y 3 to 323, because a rectangle's right and bottom edges lie
    // outside it. So (43, 323) links and (44, 323) does not, while (5, 100) is over the left
    // fader.
    struct Case { juce::Point<int> position; bool linked; };
    const Case cases[] = {
        { strip.getCentre(), true },
        { strip.getTopLeft(), true },
        { strip.getTopLeft() - juce::Point<int> (1, 0), false },
        { strip.getBottomRight() - juce::Point<int> (1, 1), true },
        { strip.getBottomRight() - juce::Point<int> (0, 1), false },
        { { 5, 100 }, false },
    };

    for (const auto& c : cases)
    {
        t.hover (c.position);
        EXPECT_EQ (t.group.isLinked(), c.linked) << c.position.toString();
    }
}

TEST (SliderStereoGroup, HoverSamplingFollowsThePointerOnlyWhileNoButtonIsHeld)
{
    struct Case { const char* what; bool pointerInStrip; };
    const Case cases[] = { { "pointer in the strip", true }, { "pointer beside the strip", false } };

    // The modifier state is global to the process, so it is kept here and put back after the loop;
    // otherwise a pretend button state would leak into later tests.
    const auto buttonsBefore = juce::ModifierKeys::currentModifiers;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GroupUnderTest t ("sliderGroupIn", inputRange());

        // Put the group under the pointer so that the pointer is where the case wants it; a
        // component without a parent or window has its screen position at its own position.
        const auto target = c.pointerInStrip ? t.group.getLinkArea().getCentre() : juce::Point<int> (3, 100);
        t.group.setTopLeftPosition (juce::Desktop::getMousePosition() - target);
        // Starts from the opposite link state, so that the sampling has something to change and
        // the held-button check can tell a kept state from a freshly sampled one.
        t.hover (c.pointerInStrip ? juce::Point<int> (3, 100) : t.group.getLinkArea().getCentre());
        const auto thumbBefore = t.thumbs().current;

        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        t.group.timerCallback();
        EXPECT_EQ (t.group.isLinked(), ! c.pointerInStrip) << "a held button keeps the link state";

        // With the button released, the next sample takes the link state from the real pointer and
        // switches the thumb in the same call.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        t.group.timerCallback();
        EXPECT_EQ (t.group.isLinked(), c.pointerInStrip);
        EXPECT_EQ (t.thumbs().current, c.pointerInStrip ? t.thumbs().highlight : t.thumbs().normal);
        EXPECT_TRUE (c.pointerInStrip ? thumbBefore != t.thumbs().current : thumbBefore == t.thumbs().current);
    }

    juce::ModifierKeys::currentModifiers = buttonsBefore;
}

// Built without the fixture, which would lay the group out. The points (28, 100) and (14, 3) would
// link a group of design size, but here the strip is still empty and contains no point.
TEST (SliderStereoGroup, NeverLinksBeforeItsFirstLayout)
{
    SliderStereoGroup group ("sliderGroupIn");
    group.stopTimer();

    for (const auto& p : { juce::Point<float> (0, 0), juce::Point<float> (28, 100), juce::Point<float> (14, 3) })
        group.mouseMove (mouseEventAt (group, p));

    EXPECT_TRUE (group.getLinkArea().isEmpty());
    EXPECT_FALSE (group.isLinked());
}

TEST (SliderStereoGroup, MovingOneFaderMovesTheOtherOnlyWhileLinked)
{
    GroupUnderTest t ("sliderGroupIn", inputRange());
    t.show (10.0, 20.0);

    t.left().setValue (12.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (t.right().getValue(), 20.0);
    EXPECT_EQ (t.log.drain (t.group), juce::StringArray ({ "volume_update" }));

    t.link();
    // The right fader goes from 20 to 17.5, so the left one takes the same -2.5 from 12, where the
    // unlinked move left it, not from the 10 first shown. Both faders move, yet one message is
    // sent.
    t.right().setValue (17.5, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (t.left().getValue(), 9.5);
    EXPECT_EQ (t.log.drain (t.group), juce::StringArray ({ "volume_update" }));
}

TEST (SliderStereoGroup, OnADeviceWithOneValueForBothSidesEitherFaderTakesTheOtherToItsValue)
{
    // Unlinked and linked alike: the device holds one value, so the faders never show two.
    for (const bool linked : { false, true })
    {
        SCOPED_TRACE (linked ? "linked" : "unlinked");
        GroupUnderTest t ("sliderGroupIn", inputRange());
        t.show (12.0, 12.0);
        t.group.setOneValueForBoth (true);

        if (linked)
            t.link();

        // With one value for both, the other fader takes the value itself, not the change. From
        // equal levels the two look alike, so it is the unlinked pass that shows the coupling does
        // not depend on the link.
        t.left().setValue (15.0, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (t.right().getValue(), 15.0);
        t.right().setValue (3.5, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (t.left().getValue(), 3.5);
        EXPECT_EQ (t.log.drain (t.group), juce::StringArray ({ "volume_update", "volume_update" }));

        // Back to a device of two channels: each fader moves alone again.
        t.group.setOneValueForBoth (false);
        // In the linked pass the group is still linked here, and the right fader would follow
        // through the link even with the single value switched off.
        t.unlink();
        t.left().setValue (20.0, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (t.right().getValue(), 3.5);
    }
}

TEST (SliderStereoGroup, LinkedMoveClampsAtTheRangeEndAndTheOffsetStaysShrunk)
{
    GroupUnderTest t ("sliderGroupIn", inputRange());
    t.show (30.0, 33.0);
    t.link();

    // The move of +2 would take the right fader to 35, so it stops at 34 and the offset drops from
    // 3 to 2. Moving back by -2 therefore gives 32, not the original 33.
    t.left().setValue (32.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (t.right().getValue(), 34.0);

    t.left().setValue (30.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (t.right().getValue(), 32.0);
}

TEST (SliderStereoGroup, LinkedStepsFromDragAndWheel)
{
    struct Case
    {
        const char* what;
        // Run twice on the same fixture, first unlinked and then linked, so it must not carry
        // state from one call to the next.
        std::function<void (GroupUnderTest&)> act;
        double delta;
        juce::StringArray messages;
    };

    const auto drag = [] (float dy)
    {
        return [dy] (GroupUnderTest& t)
        {
            // x = 28 lies in the gap between the left fader, which ends at 25, and the right one,
            // which starts at 32. A negative dy is an upward drag and raises the levels.
            const juce::Point<float> down (28.0f, 150.0f);
            t.group.mouseDrag (mouseEventAt (t.group, down.translated (0.0f, dy), down));
        };
    };

    const auto wheel = [] (float deltaY)
    {
        return [deltaY] (GroupUnderTest& t)
        {
            // The braces zero the remaining members, so deltaY is the only movement the group
            // sees.
            juce::MouseWheelDetails details {};
            details.deltaY = deltaY;
            t.group.mouseWheelMove (mouseEventAt (t.group, { 28.0f, 150.0f }), details);
        };
    };

    // Only the direction counts: 3 pixels of drag or half a unit of wheel both give one step of
    // 4.25. A positive wheel delta lowers the levels. The 0.4-pixel drag counts as no movement and
    // sends nothing.
    const Case cases[] = {
        { "drag above the press point", drag (-3.0f), +4.25, { "volume_update+" } },
        { "drag below the press point", drag (3.0f), -4.25, { "volume_update-" } },
        { "drag less than half a pixel", drag (0.4f), 0.0, {} },
        { "wheel with positive delta", wheel (0.5f), -4.25, { "volume_update-" } },
        { "wheel with negative delta", wheel (-0.5f), +4.25, { "volume_update+" } },
        { "wheel without vertical delta", wheel (0.0f), 0.0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GroupUnderTest t ("sliderGroupIn", inputRange());
        t.show (10.0, 20.0);

        c.act (t);
        EXPECT_DOUBLE_EQ (t.left().getValue(), 10.0) << "not linked: nothing moves";
        EXPECT_TRUE (t.log.drain (t.group).isEmpty());

        t.link();
        c.act (t);
        EXPECT_DOUBLE_EQ (t.left().getValue(), 10.0 + c.delta);
        EXPECT_DOUBLE_EQ (t.right().getValue(), 20.0 + c.delta);
        EXPECT_EQ (t.log.drain (t.group), c.messages);
    }
}

TEST (SliderStereoGroup, EveryDragEventAboveThePressPointAddsAStep)
{
    GroupUnderTest t ("sliderGroupIn", inputRange());
    t.show (0.0, 2.0);
    t.link();

    const juce::Point<float> down (28.0f, 150.0f);

    // The direction is judged against the press point at 150, not the previous event. The third
    // event moves back down from 148 to 149 but is still above 150, so it adds a third step: 3 x
    // 4.25 = 12.75.
    for (auto y : { 149.0f, 148.0f, 149.0f })
        t.group.mouseDrag (mouseEventAt (t.group, { 28.0f, y }, down));

    EXPECT_DOUBLE_EQ (t.left().getValue(), 12.75);
    EXPECT_DOUBLE_EQ (t.right().getValue(), 14.75);
}

TEST (SliderStereoGroup, LinkedStepsOnTheOutputGroupMoveBothFaders)
{
    GroupUnderTest t ("sliderGroupOut", outputRange(), PanelLayout::outputGroupX);
    t.show (-20.0, -10.0);
    t.link();

    // Up by 3.6125 dB, snapped to the 0.25 dB interval.
    t.group.moveLinkedSliders (-1);
    EXPECT_DOUBLE_EQ (t.left().getValue(), -16.5);
    EXPECT_DOUBLE_EQ (t.right().getValue(), -6.5);

    // The right fader stops at the top; the left one goes on, so the offset shrinks.
    for (int i = 0; i < 3; ++i)
        t.group.moveLinkedSliders (-1);

    EXPECT_DOUBLE_EQ (t.left().getValue(), -6.0);
    EXPECT_DOUBLE_EQ (t.right().getValue(), 0.0);
    EXPECT_EQ (t.log.drain (t.group), juce::StringArray ({ "volume_update+", "volume_update+", "volume_update+", "volume_update+" }));
}

TEST (SliderStereoGroup, DoubleClickOnTheGapSetsBothFadersToZero)
{
    // linkedMove is a value inside the range in question, since the input runs up from 0 and the
    // output down from it.
    struct Case { const char* name; juce::Range<double> range; double left, right, linkedMove; };
    const Case cases[] = {
        { "sliderGroupIn", inputRange(), 12.0, 30.25, 2.0 },
        { "sliderGroupOut", outputRange(), -12.0, -30.25, -2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GroupUnderTest t (c.name, c.range);
        t.show (c.left, c.right);

        t.group.mouseDoubleClick (mouseEventAt (t.group, { 28.0f, 200.0f }, { 28.0f, 200.0f }, 2));

        EXPECT_DOUBLE_EQ (t.left().getValue(), 0.0);
        EXPECT_DOUBLE_EQ (t.right().getValue(), 0.0);
        EXPECT_EQ (t.log.drain (t.group), juce::StringArray ({ "volume_update" }));

        // The snapshots moved too: a linked move now starts from 0.
        t.link();
        // Measured from an old snapshot of 12, the input's move to 2 would count as -10 and leave
        // the right fader at 0.
        t.left().setValue (c.linkedMove, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (t.right().getValue(), c.linkedMove);
    }
}

TEST (SliderStereoGroup, SetLevelsReportsOnlyValuesThatDiffer)
{
    struct Case
    {
        const char* what;
        double left, right;
        juce::StringArray messages;
        double shownLeft, shownRight;
    };

    // Requested levels are compared before clamping and snapping. That is why 10.1 is reported
    // although the fader shows 10 before and after. Each message ends with the group's name, which
    // tells a listener to both groups where it came from.
    const Case cases[] = {
        { "the values shown", 10.0, 20.0, {}, 10.0, 20.0 },
        { "a new left value", 11.0, 20.0, { "volume_updateLeftsliderGroupIn" }, 11.0, 20.0 },
        { "a new right value", 10.0, 0.25, { "volume_updateRightsliderGroupIn" }, 10.0, 0.25 },
        { "both new, left first", 1.0, 2.0, { "volume_updateLeftsliderGroupIn", "volume_updateRightsliderGroupIn" }, 1.0, 2.0 },
        { "out of range", 40.0, -3.0, { "volume_updateLeftsliderGroupIn", "volume_updateRightsliderGroupIn" }, 34.0, 0.0 },
        { "between steps", 10.1, 20.0, { "volume_updateLeftsliderGroupIn" }, 10.0, 20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GroupUnderTest t ("sliderGroupIn", inputRange());
        t.show (10.0, 20.0);

        t.group.setLevels (c.left, c.right);

        EXPECT_EQ (t.log.drain (t.group), c.messages);
        EXPECT_DOUBLE_EQ (t.group.getLeftValue(), c.shownLeft);
        EXPECT_DOUBLE_EQ (t.group.getRightValue(), c.shownRight);
    }
}

TEST (SliderStereoGroup, LinkedDeltaIsTakenFromTheUnclampedDeviceValue)
{
    GroupUnderTest t ("sliderGroupIn", inputRange());
    t.group.setLevels (40.0, 20.0);
    ASSERT_DOUBLE_EQ (t.left().getValue(), 34.0);
    t.link();

    // The left fader shows 34, but the delta is taken from the 40 that was set: 33 - 40 = -7, and
    // 20 - 7 = 13. Measured from the shown 34, the right fader would end at 19.
    t.left().setValue (33.0, juce::sendNotificationSync);

    EXPECT_DOUBLE_EQ (t.right().getValue(), 13.0);
}

TEST (SliderStereoGroup, ScaledBounds)
{
    struct Case
    {
        double sx, sy;
        int designX, topOffset;
        juce::Rectangle<int> group, leftFader, rightFader;
    };

    const auto sx = 370.0 / 540.0, sy = 397.0 / 580.0;

    // Edges and sizes are scaled one by one and rounded to the nearest pixel: 94 x 0.685 = 64.4
    // gives 64, and 65 x 0.685 = 44.5 gives 45. The top offset is added unscaled, 84 + 24 = 108,
    // and leaves the faders alone because their rectangles are relative to the group.
    const Case cases[] = {
        { 1.0, 1.0, 94, 0, { 94, 123, 65, 338 }, { 0, 5, 25, 321 }, { 32, 5, 25, 321 } },
        { 1.0, 1.0, 394, 0, { 394, 123, 65, 338 }, { 0, 5, 25, 321 }, { 32, 5, 25, 321 } },
        { sx, sy, 94, 0, { 64, 84, 45, 231 }, { 0, 3, 17, 220 }, { 22, 3, 17, 220 } },
        { sx, sy, 394, 0, { 270, 84, 45, 231 }, { 0, 3, 17, 220 }, { 22, 3, 17, 220 } },
        { sx, sy, 394, 24, { 270, 108, 45, 231 }, { 0, 3, 17, 220 }, { 22, 3, 17, 220 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.group.toString());
        GroupUnderTest t ("sliderGroupOut", outputRange(), c.designX);
        t.group.topOffset = c.topOffset;

        const auto bounds = t.group.getNewPos (c.sx, c.sy);
        t.group.setBounds (bounds);

        EXPECT_EQ (bounds, c.group);
        EXPECT_EQ (t.left().getBounds(), c.leftFader);
        EXPECT_EQ (t.right().getBounds(), c.rightFader);
    }
}

TEST (SliderStereoGroup, ScaledThumbsSetTheFaderTravel)
{
    GroupUnderTest t ("sliderGroupIn", inputRange());
    t.group.setBounds (t.group.getNewPos (370.0 / 540.0, 397.0 / 580.0));

    // A 15 x 23 thumb: radius 11 at both ends of a 220-pixel fader.
    EXPECT_EQ (t.thumbs().current.getBounds(), juce::Rectangle<int> (15, 23));
    EXPECT_FLOAT_EQ (t.right().getPositionOfValue (34.0), 11.0f);
    EXPECT_FLOAT_EQ (t.right().getPositionOfValue (0.0), 209.0f);
    EXPECT_NEAR (t.group.getLinkStep(), 198.0 * 0.5 / 34.0, 1.0e-4);
}

TEST (SliderStereoGroup, AFaderWithoutHeightKeepsItsRectanglesAndThumbs)
{
    GroupUnderTest t ("sliderGroupIn", inputRange());
    const auto thumb = t.thumbs().current;

    // A scale of zero or below would give the faders no height to travel in, so the last usable
    // rectangles and thumbs stay. Comparing images checks for the same shared pixel data, so a
    // thumb drawn again at the same size would fail too.
    for (auto sy : { 0.0, -0.05 })
    {
        const auto bounds = t.group.getNewPos (1.0, sy);
        t.group.setBounds (bounds);

        EXPECT_EQ (t.left().getBounds(), juce::Rectangle<int> (0, 5, 25, 321));
        EXPECT_EQ (t.thumbs().current, thumb);
        EXPECT_EQ (t.thumbs().current.getBounds(), juce::Rectangle<int> (22, 33));
    }
}

TEST (SliderStereoGroup, LinkStateSwitchesTheThumbOfTheGroupsOwnFaders)
{
    GroupUnderTest t ("sliderGroupIn", inputRange());
    EXPECT_EQ (t.thumbs().current, t.thumbs().normal);

    t.link();
    EXPECT_EQ (t.thumbs().current, t.thumbs().normal) << "the thumbs follow at the next switch";
    t.group.switchLookAndFeel();
    EXPECT_EQ (t.thumbs().current, t.thumbs().highlight);

    // A rescale shows the normal thumb until the link state changes again.
    t.group.setBounds (t.group.getNewPos (0.8, 0.8));
    // The group is still linked, but its state has not changed since the rescale, so this call
    // does not bring the highlight back.
    t.group.switchLookAndFeel();
    EXPECT_EQ (t.thumbs().current.getBounds(), t.thumbs().normal.getBounds());
    EXPECT_NE (t.thumbs().current, t.thumbs().highlight);

    t.unlink();
    t.group.switchLookAndFeel();
    EXPECT_EQ (t.thumbs().current, t.thumbs().normal);
}

TEST (SliderStereoGroup, ALinkedGroupLeavesTheThumbsOfAnotherGroupOnTheSameLookAlone)
{
    // Declared before the output fixture, and so destroyed after it, because the output faders are
    // about to use this fixture's look.
    GroupUnderTest input ("sliderGroupIn", inputRange());
    GroupUnderTest output ("sliderGroupOut", outputRange(), PanelLayout::outputGroupX);

    // Both groups' faders draw with the input fixture's look, as the panel's four faders do.
    output.group.configSliders (outputRange(), input.look, juce::Colours::transparentBlack, juce::Colours::transparentBlack);
    output.group.setBounds (output.group.getNewPos (1.0, 1.0));
    output.show (0.0, -40.0);
    const auto outputBefore = render (output.group);
    // The left output fader is at 0 dB, the top of its range, so its 22 x 33 thumb is centred 11
    // pixels across and 16 down. Two blank renders would also match, which this rules out.
    ASSERT_NE (outputBefore.getPixelAt (output.left().getX() + 11, output.left().getY() + 16).getAlpha(), 0)
        << "the comparison needs a visible thumb";

    input.link();
    input.group.switchLookAndFeel();
    ASSERT_EQ (input.thumbs().current, input.thumbs().highlight);

    // A device read-back repaints the output thumbs while only the input group is linked.
    output.show (-40.0, 0.0);
    // Ends on the levels of the first render, so a differing pixel can only come from the thumb
    // picture and not from its position.
    output.show (0.0, -40.0);

    EXPECT_EQ (output.thumbs().current, output.thumbs().normal);
    const auto outputAfter = render (output.group);
    int differing = 0;

    for (int y = 0; y < outputAfter.getHeight(); ++y)
        for (int x = 0; x < outputAfter.getWidth(); ++x)
            differing += channelDistance (outputAfter.getPixelAt (x, y), outputBefore.getPixelAt (x, y)) > 0 ? 1 : 0;

    EXPECT_EQ (differing, 0) << "the output faders show their normal thumbs";
}

TEST (SliderStereoGroup, RemovingTheLookLeavesTheFadersWithTheDefault)
{
    GroupUnderTest t ("sliderGroupIn", inputRange());
    // Shows that the look was in use to begin with; without this, the checks after the removal
    // could pass on faders that never had it.
    ASSERT_EQ (&t.left().getLookAndFeel(), &t.look);

    t.group.removeLookAndFeel();

    EXPECT_NE (&t.left().getLookAndFeel(), &t.look);
    EXPECT_NE (&t.right().getLookAndFeel(), &t.look);
}
