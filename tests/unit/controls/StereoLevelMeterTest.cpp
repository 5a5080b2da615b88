/*
 * Feeds linear peak magnitudes into the meter and compares the lit tops, strip edges and clip
 * marks it reports with the rows MeterLayout computes for the same decibel levels. ScaledMeter
 * sizes the component and turns a layout row into a component pixel, so one expectation serves
 * several scales. The layout is also checked by itself, and the last test needs no meter at all.
 */
#include "controls/StereoLevelMeter.h"
#include "layout/MeterLayout.h"
#include "unit/controls/ControlsTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
    // Inverts the amplitude decibel scale: 0 dB gives 1, -6 dB about 0.501 and -120 dB 0.000001.
    float magnitude (float decibels) { return std::pow (10.0f, decibels / 20.0f); }

    /** The meters at a whole or fractional scale of the reference size. */
    struct ScaledMeter
    {
        explicit ScaledMeter (float scale)
        {
            const auto area = meter.getDesignArea();
            meter.setBounds (0, 0, juce::roundToInt (area.getWidth() * scale), juce::roundToInt (area.getHeight() * scale));
        }

        float rowAt (float decibels) const
        {
            const auto area = meter.getDesignArea();
            // Layout rows share the design area's origin, so its top comes off before scaling. The
            // factor uses the height really set, since rounding to whole pixels can move it away
            // from the scale asked for.
            return (MeterLayout::rowForLevel (decibels) - (float) area.getY()) * (float) meter.getHeight() / (float) area.getHeight();
        }

        StereoLevelMeter meter { PanelLayout::inputGroupX };
    };
}

TEST (StereoLevelMeter, LightsEachStripToItsChannelsLevelAtEveryScale)
{
    for (const auto scale : { 0.5f, 0.685f, 1.0f, 2.0f })
    {
        // A new meter for each scale keeps levels from the previous round out of this one.
        ScaledMeter m (scale);
        m.meter.addPeaks (magnitude (-6.0f), magnitude (-30.0f), 1.0);

        EXPECT_NEAR (m.meter.getLitTop (0), m.rowAt (-6.0f), 0.01f) << scale;
        EXPECT_NEAR (m.meter.getLitTop (1), m.rowAt (-30.0f), 0.01f) << scale;
        EXPECT_NEAR (m.rowAt (0.0f), m.meter.getStripBounds (0).getY(), 0.01f);
        EXPECT_NEAR (m.rowAt (-60.0f), m.meter.getStripBounds (0).getBottom(), 0.01f);

        // Below the scale's floor nothing is lit.
        m.meter.addPeaks (magnitude (-120.0f), magnitude (-120.0f), 10.0);
        EXPECT_EQ (m.meter.getLitTop (0), m.meter.getStripBounds (0).getBottom()) << scale;
    }
}

TEST (StereoLevelMeter, TheScaleReadsFromSixtyBelowFullScaleToFullScale)
{
    EXPECT_EQ (MeterLayout::rowForLevel (0.0f), (float) MeterLayout::meterTopRow);
    EXPECT_EQ (MeterLayout::rowForLevel (-60.0f), (float) MeterLayout::meterBottomRow);
    EXPECT_NEAR (MeterLayout::rowForLevel (-30.0f), (MeterLayout::meterTopRow + MeterLayout::meterBottomRow) / 2.0f, 0.01f);
    // Levels above full scale stay on the top row instead of running off the scale.
    EXPECT_EQ (MeterLayout::rowForLevel (6.0f), (float) MeterLayout::meterTopRow);
}

TEST (StereoLevelMeter, OnlyTheClipMarksTakeClicksAndAClickPutsItsMarkOut)
{
    ScaledMeter m (1.0f);
    // Both channels must be clipped first, or the unlit mark after the click would prove nothing.
    m.meter.addPeaks (1.0f, 1.0f, 1.0);
    ASSERT_TRUE (m.meter.getReading (0).clipped);
    ASSERT_TRUE (m.meter.getReading (1).clipped);

    const auto strip = m.meter.getStripBounds (0).getCentre().roundToInt();
    EXPECT_FALSE (m.meter.hitTest (strip.x, strip.y)) << "the meters must leave the faders' clicks alone";

    const auto mark = m.meter.getClipMarkBounds (1).getCentre();
    // Calling mouseDown directly skips JUCE's hit test, so the mark's claim to the click is
    // checked separately.
    ASSERT_TRUE (m.meter.hitTest (juce::roundToInt (mark.x), juce::roundToInt (mark.y)));
    m.meter.mouseDown (ControlsTest::mouseEventAt (m.meter, mark, mark));

    EXPECT_TRUE (m.meter.getReading (0).clipped);
    EXPECT_FALSE (m.meter.getReading (1).clipped);
}

TEST (StereoLevelMeter, TheClipMarksStayClearOfTheThumbs)
{
    // A thumb's top never rises above the fader's top.
    const auto faderTop = (float) (PanelLayout::groupY + PanelLayout::faderY);

    for (const auto faderX : { PanelLayout::leftFaderX, PanelLayout::rightFaderX })
        EXPECT_LE (MeterLayout::clipMark (PanelLayout::inputGroupX, faderX).getBottom(), faderTop);

    const auto column = MeterLayout::scaleColumn (PanelLayout::inputGroupX);
    // The scale has to fit between the right edge of the left thumb and the left edge of the right
    // fader.
    EXPECT_GE (column.getX(), (float) (PanelLayout::inputGroupX + PanelLayout::leftFaderX + PanelLayout::thumbWidth));
    EXPECT_LE (column.getRight(), (float) (PanelLayout::inputGroupX + PanelLayout::rightFaderX));
}
