#include "platform/FallbackLevelMeters.h"

#include <gtest/gtest.h>

namespace
{
    /** A way of measuring that opens only while it works, and shows a level of its own. */
    struct FakeWay final : LevelMeters
    {
        explicit FakeWay (float levelShown) : level (levelShown) {}

        bool openMeters (AudioObjectID, AudioObjectID) override
        {
            ++openings;
            open = works;
            return open;
        }

        void closeMeters() override         { open = false; }
        MeterPeaks takePeaks() override     { return open ? MeterPeaks { { level, level }, { level, level } } : MeterPeaks {}; }

        const float level;
        bool works = true;
        bool open = false;
        int openings = 0;
    };
}

TEST (FallbackLevelMeters, TheFirstWayThatOpensMeasuresAndTheOthersAreLeftAlone)
{
    FakeWay pipeWire (0.5f), pulseAudio (0.25f);
    FallbackLevelMeters meters ({ &pipeWire, &pulseAudio });

    ASSERT_TRUE (meters.openMeters (1, 2));
    EXPECT_EQ (meters.takePeaks().input.left, 0.5f);
    EXPECT_EQ (pulseAudio.openings, 0) << "a later way was opened although the first one works";

    // Opening open meters changes nothing.
    ASSERT_TRUE (meters.openMeters (1, 2));
    EXPECT_EQ (pipeWire.openings, 1);

    meters.closeMeters();
    EXPECT_FALSE (pipeWire.open);
    EXPECT_EQ (meters.takePeaks().input.left, 0.0f);
}

TEST (FallbackLevelMeters, EachOpeningTriesTheWaysAfreshInOrder)
{
    FakeWay pipeWire (0.5f), pulseAudio (0.25f);
    FallbackLevelMeters meters ({ &pipeWire, &pulseAudio });

    // The first way does not work: the second one measures.
    pipeWire.works = false;
    ASSERT_TRUE (meters.openMeters (1, 2));
    EXPECT_EQ (meters.takePeaks().output.right, 0.25f);
    meters.closeMeters();
    EXPECT_FALSE (pulseAudio.open);

    // It came to work while the meters were closed: the next opening takes it.
    pipeWire.works = true;
    ASSERT_TRUE (meters.openMeters (1, 2));
    EXPECT_EQ (meters.takePeaks().output.right, 0.5f);
    EXPECT_FALSE (pulseAudio.open);
    meters.closeMeters();

    // None works: the meters stay closed and show silence.
    pipeWire.works = pulseAudio.works = false;
    EXPECT_FALSE (meters.openMeters (1, 2));
    EXPECT_EQ (meters.takePeaks().input.left, 0.0f);
}
