/*
 * Drives MeterBallistics with invented times, so nothing here waits for a real clock. Peaks go in
 * through addPeak with a clip threshold and a time in seconds, looks that found no new block go in
 * through addNoMeasurement, and getReading returns the bar level, the held peak and the clip mark.
 * Times passed to one meter must move forward, since falling and timing out are worked out from
 * the time elapsed. The later tests simulate audio blocks and display looks running at different
 * rates.
 */
#include "controls/MeterBallistics.h"
#include "layout/MeterLayout.h"

#include <gtest/gtest.h>

namespace
{
    // Turns decibels into linear amplitude: -20 dB gives 0.1 and -6 dB about 0.501.
    float magnitude (float decibels) { return std::pow (10.0f, decibels / 20.0f); }

    constexpr auto clip = MeterLayout::clipMagnitude;
}

TEST (MeterBallistics, TheBarJumpsToAPeakAndFallsBackSmoothly)
{
    MeterBallistics meter;
    meter.addPeak (magnitude (-6.0f), clip, 10.0);
    EXPECT_NEAR (meter.getReading().levelDb, -6.0f, 0.001f);

    meter.addPeak (0.0f, clip, 10.5);
    // Half a second after the peak, the bar has lost half of the fall per second.
    EXPECT_NEAR (meter.getReading().levelDb, -6.0f - 0.5f * MeterBallistics::fallDbPerSecond, 0.001f);

    meter.addPeak (magnitude (-30.0f), clip, 10.6);
    // This peak lies below the falling bar, so it does not move it; the fall is still counted from
    // the peak at 10.0, now 0.6 s ago.
    EXPECT_NEAR (meter.getReading().levelDb, -6.0f - 0.6f * MeterBallistics::fallDbPerSecond, 0.001f);

    meter.addPeak (0.0f, clip, 20.0);
    // A long fall stops exactly at the silence level, so an exact comparison works.
    EXPECT_EQ (meter.getReading().levelDb, MeterBallistics::silenceDb);
}

TEST (MeterBallistics, ThePeakHoldStaysAboutASecondThenFallsBackToTheBar)
{
    MeterBallistics meter;
    meter.addPeak (magnitude (-3.0f), clip, 0.0);

    for (auto t = 0.1; t <= MeterBallistics::holdSeconds; t += 0.1)
    {
        // Quieter peaks must neither lower the held peak nor restart its time.
        meter.addPeak (magnitude (-40.0f), clip, t);
        EXPECT_NEAR (meter.getReading().holdDb, -3.0f, 0.001f) << t;
    }

    meter.addPeak (magnitude (-40.0f), clip, MeterBallistics::holdSeconds + 0.2);
    EXPECT_LT (meter.getReading().holdDb, -3.0f);

    for (auto t = MeterBallistics::holdSeconds + 0.3; t < 5.0; t += 0.1)
        meter.addPeak (magnitude (-40.0f), clip, t);

    // The held peak falls no further than the bar, which the steady -40 dB peaks keep up.
    EXPECT_NEAR (meter.getReading().holdDb, -40.0f, 0.001f);
    EXPECT_NEAR (meter.getReading().levelDb, -40.0f, 0.001f);
}

TEST (MeterBallistics, TheClipMarkLightsAtFullScaleUntilClearedOrAFewQuietSeconds)
{
    struct Case { float magnitude; bool clips; };

    // The threshold lies between the last two 16-bit steps below full scale: 32767/32768 lights
    // the mark, 32766/32768 does not.
    for (const auto& c : { Case { 1.0f, true }, Case { 1.5f, true }, Case { 32767.0f / 32768.0f, true },
                           Case { 32766.0f / 32768.0f, false }, Case { magnitude (-0.1f), false } })
    {
        // A new meter for each case, because a lit mark would carry over into the next.
        MeterBallistics meter;
        meter.addPeak (c.magnitude, clip, 1.0);
        EXPECT_EQ (meter.getReading().clipped, c.clips) << c.magnitude;
    }

    MeterBallistics meter;
    meter.addPeak (1.0f, clip, 1.0);
    meter.addPeak (magnitude (-20.0f), clip, 1.0 + MeterBallistics::clipSeconds - 0.1);
    EXPECT_TRUE (meter.getReading().clipped);
    // The limit is inclusive: the mark is still lit 0.1 s before clipSeconds have passed and out
    // once exactly that time has.
    meter.addPeak (magnitude (-20.0f), clip, 1.0 + MeterBallistics::clipSeconds);
    EXPECT_FALSE (meter.getReading().clipped);

    meter.addPeak (1.0f, clip, 10.0);
    meter.clearClip();
    EXPECT_FALSE (meter.getReading().clipped);
    // A quiet peak after clearing must not bring the old mark back.
    meter.addPeak (magnitude (-20.0f), clip, 10.1);
    EXPECT_FALSE (meter.getReading().clipped);
}

namespace
{
    /** Feeds a meter the way the panel does: blocks of samples come from the stream every
        blockSeconds with a peak at peakDb, until stopAt; the display looks every lookSeconds and
        gives the meter the block that came since its last look, or nothing measured. Calls
        check(meter, time) after every look. */
    template <typename Check>
    void lookAtBlocks (MeterBallistics& meter, double blockSeconds, double lookSeconds, float peakDb, double stopAt, double until, Check&& check)
    {
        auto nextBlock = 0.0;
        auto blockCame = false;

        for (auto look = 0.0; look < until; look += lookSeconds)
        {
            // Catches up with the blocks due by this look; several since the last look count as
            // one. With blocks every 42.7 ms and looks every 33.3 ms, the look at 33.3 ms finds
            // nothing and the one at 66.7 ms finds the block from 42.7 ms.
            for (; nextBlock <= look && nextBlock < stopAt; nextBlock += blockSeconds)
                blockCame = true;

            if (blockCame)
                meter.addPeak (magnitude (peakDb), clip, look);
            else
                meter.addNoMeasurement (look);

            // A block is reported to the meter once, so the next look needs a new one.
            blockCame = false;
            check (meter, look);
        }
    }
}

TEST (MeterBallistics, ASteadyToneStaysSteadyWhenBlocksComeLessOftenThanTheDisplayLooks)
{
    // A sound server's blocks of 2048 samples at 44.1 and 48 kHz, and of 1024 at 48 kHz,
    // against a display that looks 30 and 60 times a second.
    struct Case { double blockSeconds; double lookSeconds; };

    for (const auto& c : { Case { 2048.0 / 48000.0, 1.0 / 30.0 }, Case { 2048.0 / 44100.0, 1.0 / 30.0 },
                           Case { 1024.0 / 48000.0, 1.0 / 30.0 }, Case { 2048.0 / 48000.0, 1.0 / 60.0 } })
    {
        MeterBallistics meter;
        // Blocks would stop at 10 s, but the looks end at 3 s, so the stream never pauses for
        // longer than one block.
        lookAtBlocks (meter, c.blockSeconds, c.lookSeconds, -12.0f, 10.0, 3.0, [&] (const MeterBallistics& m, double t)
        {
            EXPECT_NEAR (m.getReading().levelDb, -12.0f, 0.001f) << "block " << c.blockSeconds << " s, look " << c.lookSeconds << " s, at " << t;
            EXPECT_NEAR (m.getReading().holdDb, -12.0f, 0.001f) << "block " << c.blockSeconds << " s, look " << c.lookSeconds << " s, at " << t;
        });
    }
}

TEST (MeterBallistics, WhenTheBlocksStopTheMeterFallsBackAsInSilence)
{
    constexpr auto block = 2048.0 / 48000.0;
    constexpr auto look = 1.0 / 30.0;
    constexpr auto stop = 1.0;
    MeterBallistics meter;
    auto lastLevel = 0.0f;

    lookAtBlocks (meter, block, look, -12.0f, stop, 10.0, [&] (const MeterBallistics& m, double t)
    {
        // The meter may hold its level for the measurement gap, with one block's length allowed on
        // top. After that every look must read lower than the last, until the floor, where a
        // strict fall is no longer possible.
        if (t > stop + MeterBallistics::measurementGapSeconds + block && lastLevel > MeterBallistics::silenceDb)
        {
            EXPECT_LT (m.getReading().levelDb, lastLevel) << "at " << t << ": a stream that stopped delivering holds the meter up";
        }

        lastLevel = m.getReading().levelDb;
    });

    EXPECT_EQ (meter.getReading().levelDb, MeterBallistics::silenceDb);
}

TEST (MeterBallistics, LooksBetweenBlocksRenewNeitherTheHoldNorTheClipMark)
{
    // A single full-scale block, then blocks of -40 dBFS every 43 ms, looked at every 33 ms:
    // the marks time out as if the looks between blocks were not there.
    constexpr auto block = 2048.0 / 48000.0;
    MeterBallistics meter;
    meter.addPeak (1.0f, clip, 0.0);
    meter.addNoMeasurement (0.033);

    for (auto t = block; t < MeterBallistics::clipSeconds + 0.5; t += block)
    {
        meter.addPeak (magnitude (-40.0f), clip, t);
        // 33 ms after a block is still before the next one at 42.7 ms, so this look falls between
        // two blocks.
        meter.addNoMeasurement (t + 0.033);
    }

    EXPECT_FALSE (meter.getReading().clipped);
    EXPECT_NEAR (meter.getReading().holdDb, -40.0f, 0.001f);
}

TEST (MeterBallistics, NothingMeasuredBeforeAnyPeakIsSilence)
{
    MeterBallistics meter;
    // With no earlier peak to fall from, the time of the look must not matter.
    meter.addNoMeasurement (5.0);
    EXPECT_EQ (meter.getReading().levelDb, MeterBallistics::silenceDb);
    EXPECT_EQ (meter.getReading().holdDb, MeterBallistics::silenceDb);
    EXPECT_FALSE (meter.getReading().clipped);
}
