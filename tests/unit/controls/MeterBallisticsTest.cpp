#include "controls/MeterBallistics.h"
#include "layout/MeterLayout.h"

#include <gtest/gtest.h>

namespace
{
    float magnitude (float decibels) { return std::pow (10.0f, decibels / 20.0f); }

    constexpr auto clip = MeterLayout::clipMagnitude;
}

TEST (MeterBallistics, TheBarJumpsToAPeakAndFallsBackSmoothly)
{
    MeterBallistics meter;
    meter.addPeak (magnitude (-6.0f), clip, 10.0);
    EXPECT_NEAR (meter.getReading().levelDb, -6.0f, 0.001f);

    meter.addPeak (0.0f, clip, 10.5);
    EXPECT_NEAR (meter.getReading().levelDb, -6.0f - 0.5f * MeterBallistics::fallDbPerSecond, 0.001f);

    meter.addPeak (magnitude (-30.0f), clip, 10.6);
    EXPECT_NEAR (meter.getReading().levelDb, -6.0f - 0.6f * MeterBallistics::fallDbPerSecond, 0.001f);

    meter.addPeak (0.0f, clip, 20.0);
    EXPECT_EQ (meter.getReading().levelDb, MeterBallistics::silenceDb);
}

TEST (MeterBallistics, ThePeakHoldStaysAboutASecondThenFallsBackToTheBar)
{
    MeterBallistics meter;
    meter.addPeak (magnitude (-3.0f), clip, 0.0);

    for (auto t = 0.1; t <= MeterBallistics::holdSeconds; t += 0.1)
    {
        meter.addPeak (magnitude (-40.0f), clip, t);
        EXPECT_NEAR (meter.getReading().holdDb, -3.0f, 0.001f) << t;
    }

    meter.addPeak (magnitude (-40.0f), clip, MeterBallistics::holdSeconds + 0.2);
    EXPECT_LT (meter.getReading().holdDb, -3.0f);

    for (auto t = MeterBallistics::holdSeconds + 0.3; t < 5.0; t += 0.1)
        meter.addPeak (magnitude (-40.0f), clip, t);

    EXPECT_NEAR (meter.getReading().holdDb, -40.0f, 0.001f);
    EXPECT_NEAR (meter.getReading().levelDb, -40.0f, 0.001f);
}

TEST (MeterBallistics, TheClipMarkLightsAtFullScaleUntilClearedOrAFewQuietSeconds)
{
    struct Case { float magnitude; bool clips; };

    for (const auto& c : { Case { 1.0f, true }, Case { 1.5f, true }, Case { 32767.0f / 32768.0f, true },
                           Case { 32766.0f / 32768.0f, false }, Case { magnitude (-0.1f), false } })
    {
        MeterBallistics meter;
        meter.addPeak (c.magnitude, clip, 1.0);
        EXPECT_EQ (meter.getReading().clipped, c.clips) << c.magnitude;
    }

    MeterBallistics meter;
    meter.addPeak (1.0f, clip, 1.0);
    meter.addPeak (magnitude (-20.0f), clip, 1.0 + MeterBallistics::clipSeconds - 0.1);
    EXPECT_TRUE (meter.getReading().clipped);
    meter.addPeak (magnitude (-20.0f), clip, 1.0 + MeterBallistics::clipSeconds);
    EXPECT_FALSE (meter.getReading().clipped);

    meter.addPeak (1.0f, clip, 10.0);
    meter.clearClip();
    EXPECT_FALSE (meter.getReading().clipped);
    meter.addPeak (magnitude (-20.0f), clip, 10.1);
    EXPECT_FALSE (meter.getReading().clipped);
}
