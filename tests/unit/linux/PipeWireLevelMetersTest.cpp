/*
 * Runs the PipeWire level meters against a running sound server and a tone of known level, and
 * checks the peaks they give. A measuring test makes a node for the card, opens the meters, then
 * links the node to the meters' stream by name, so the meters must be open before the link. The
 * peaks are then polled until they reach the expected level. Levels are written in decibels but
 * compared as linear peaks. Closing, refused opening and the one-time wake are checked too.
 */
#include "unit/TestHelpers.h"
#include "fixtures/FixtureProcess.h"
#include "fixtures/ToneFile.h"
#include "fixtures/pipewire/PipeWireServer.h"
#include "fixtures/pipewire/PipeWireToneSource.h"
#include "platform/linux/PipeWireLevelMeters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace
{
    constexpr int card = 5;
    // 0x100 + 5 is 0x105, the one object cardOf knows; 0x20, used further down, maps to -1, no
    // card.
    constexpr AudioObjectID cardObject = 0x100 + card;
    constexpr float toneDb = -6.0f;

    int cardOf (AudioObjectID object)
    {
        return object == cardObject ? card : -1;
    }

    // -6 dB is 10^(-0.3), about 0.501; -12 dB is about 0.251 and -20 dB is 0.1.
    float magnitude (float decibels) { return std::pow (10.0f, decibels / 20.0f); }

    /** Takes the meters' peaks, as the panel does, until both input peaks are near the tone's
        or ten seconds pass; returns the last peaks. (The server may start the two channels'
        links one after the other.) */
    MeterPeaks waitForTone (PipeWireLevelMeters& meters)
    {
        // Lives outside the lambda so that a wait that times out still gives the caller the last
        // peaks; the timeout itself is not reported, so callers check the values.
        MeterPeaks peaks;
        waitUntil ([&] {
            peaks = meters.takePeaks();
            return std::abs (peaks.input.left - magnitude (toneDb)) < 0.002f && std::abs (peaks.input.right - magnitude (toneDb)) < 0.002f;
        }, 10000);
        return peaks;
    }

    class PipeWireLevelMetersTest : public testing::Test
    {
    protected:
        // The tone's ALSA configuration first: the daemon reads it when it opens the PCM.
        PipeWireToneSource tone { KESTROLA_TONE_PLUGIN, toneDb };
        // Members are destroyed in reverse order, so the server is also gone before the tone it
        // reads.
        PipeWireServer server;
    };
}

TEST_F (PipeWireLevelMetersTest, TheMicrophonesCaptureThroughTheSoundServerShowsOnTheMeters)
{
    ASSERT_TRUE (server.isRunning());
    ASSERT_TRUE (tone.createNode (card));

    PipeWireLevelMeters meters (cardOf);
    ASSERT_TRUE (meters.openMeters (cardObject, cardObject));
    ASSERT_TRUE (tone.linkTo ("kestrola-meter-input"));

    const auto peaks = waitForTone (meters);
    EXPECT_NEAR (peaks.input.left, magnitude (toneDb), 0.002f);
    EXPECT_NEAR (peaks.input.right, magnitude (toneDb), 0.002f);
    EXPECT_TRUE (peaks.input.measured);
    EXPECT_EQ (peaks.output.left, 0.0f) << "the card has no sink node: nothing plays to it";
    EXPECT_FALSE (peaks.output.measured) << "no stream, no measurement: the output meter is to fall back, not hold";

    meters.closeMeters();
    const auto closed = meters.takePeaks();
    EXPECT_EQ (closed.input.left, 0.0f);
    EXPECT_FALSE (closed.input.measured) << "closed meters measure nothing";
}

TEST_F (PipeWireLevelMetersTest, WhatTheComputerPlaysToTheMicrophoneShowsOnTheOutputMeters)
{
    ASSERT_TRUE (server.isRunning());
    ASSERT_TRUE (tone.createSinkNode (card));

    PipeWireLevelMeters meters (cardOf);
    ASSERT_TRUE (meters.openMeters (cardObject, cardObject));
    ASSERT_TRUE (tone.linkMonitorTo ("kestrola-meter-output"));

    // Each channel at its own level, so that a channel shown on the other's meter shows.
    const juce::TemporaryFile music (".wav");
    const auto path = music.getFile().getFullPathName().toStdString();
    ASSERT_TRUE (writeToneFile (path, -12.0, -20.0, 30));
    auto player = tone.playToSink (path);
    ASSERT_GT (player, 0) << "pw-play did not start or could not be linked to the sink";

    MeterPeaks peaks;
    waitUntil ([&] {
        peaks = meters.takePeaks();
        // Left settles near 0.251 and right near 0.1; swapped channels would be off by about
        // 0.151, far beyond the 0.002 allowed.
        return std::abs (peaks.output.left - magnitude (-12.0f)) < 0.002f && std::abs (peaks.output.right - magnitude (-20.0f)) < 0.002f;
    }, 10000);
    stopFixtureProcess (player);

    EXPECT_NEAR (peaks.output.left, magnitude (-12.0f), 0.002f);
    EXPECT_NEAR (peaks.output.right, magnitude (-20.0f), 0.002f);
    EXPECT_EQ (peaks.input.left, 0.0f) << "the card has no source node: nothing is captured";
}

TEST_F (PipeWireLevelMetersTest, TheDeviceStaysTheServersAndAnotherRecorderGetsItToo)
{
    ASSERT_TRUE (server.isRunning());
    ASSERT_TRUE (tone.createNode (card));

    PipeWireLevelMeters meters (cardOf);
    ASSERT_TRUE (meters.openMeters (cardObject, cardObject));
    ASSERT_TRUE (tone.linkTo ("kestrola-meter-input"));
    ASSERT_NEAR (waitForTone (meters).input.left, magnitude (toneDb), 0.002f);

    // Another program records the microphone while the meters run.
    const juce::TemporaryFile recording (".wav");
    const auto path = recording.getFile().getFullPathName().toStdString();
    const char* argv[] { "/usr/bin/pw-record", "--target", PipeWireToneSource::nodeName, path.c_str(), nullptr };
    auto recorder = startFixtureProcess (argv, nullptr);
    ASSERT_GT (recorder, 0);
    ASSERT_TRUE (tone.linkTo ("pw-record"));

    const auto recorded = [&] { std::error_code e; return std::filesystem::file_size (path, e) > 48000u; };
    EXPECT_TRUE (waitUntil (recorded, 10000)) << "the recorder got nothing while the meters ran";
    // Checked a second time with the recorder linked: the first check, made before it started,
    // could not show that the two share the source.
    EXPECT_NEAR (waitForTone (meters).input.left, magnitude (toneDb), 0.002f);
    stopFixtureProcess (recorder);

    // Only the sound server ever opened the device's PCM, never the meters' own process.
    const auto openers = tone.openers();
    // An empty list would make the count below zero whoever opened the device, so some opener must
    // be seen first.
    EXPECT_FALSE (openers.empty());
    EXPECT_EQ (std::count (openers.begin(), openers.end(), ::getpid()), 0);
}

TEST_F (PipeWireLevelMetersTest, NothingToOpenWithoutTheCardOrTheServer)
{
    PipeWireLevelMeters meters (cardOf);
    // cardOf turns 0x20 into -1, so this opening has no card to find; the second one below has a
    // known card but a server name that leads nowhere.
    EXPECT_FALSE (meters.openMeters (0x20, 0x20));

    PipeWireLevelMeters elsewhere (cardOf, "kestrola-no-such-server");
    EXPECT_FALSE (elsewhere.openMeters (cardObject, cardObject));
    EXPECT_EQ (elsewhere.takePeaks().input.left, 0.0f);
}

TEST_F (PipeWireLevelMetersTest, MetersAtRestAreWokenOnceByTheFirstBlockAboveTheirFloor)
{
    ASSERT_TRUE (server.isRunning());
    ASSERT_TRUE (tone.createNode (card));

    // The meters are given a pointer to this, so it is declared first and outlives them.
    PeakWake wake;
    PipeWireLevelMeters meters (cardOf);
    meters.setPeakWake (&wake);
    ASSERT_TRUE (meters.openMeters (cardObject, cardObject));
    ASSERT_TRUE (tone.linkTo ("kestrola-meter-input"));
    ASSERT_NEAR (waitForTone (meters).input.left, magnitude (toneDb), 0.002f);

    // A floor above the tone: blocks keep coming, and none of them wakes anybody.
    std::atomic<int> aboveTheTone { 0 };
    // The floor is a linear peak: -3 dB is about 0.708, above the tone's 0.501. The counter is
    // atomic so that the callback may run on another thread than the test's.
    wake.arm (magnitude (toneDb + 3.0f), [&] { ++aboveTheTone; });

    for (int block = 0; block < 3; ++block)
        ASSERT_TRUE (waitUntil ([&] { return meters.takePeaks().input.measured; }, 5000));

    EXPECT_EQ (aboveTheTone.load(), 0);

    // A floor below it: the next block wakes, once.
    std::atomic<int> belowTheTone { 0 };
    // -9 dB is about 0.355, which the tone's 0.501 exceeds.
    wake.arm (magnitude (toneDb - 3.0f), [&] { ++belowTheTone; });
    EXPECT_TRUE (waitUntil ([&] { return belowTheTone.load() == 1; }, 5000));

    // Three more measured takes after the wake: blocks above the floor go on coming, and the count
    // must stay at 1.
    for (int block = 0; block < 3; ++block)
        ASSERT_TRUE (waitUntil ([&] { return meters.takePeaks().input.measured; }, 5000));

    EXPECT_EQ (belowTheTone.load(), 1);
    EXPECT_EQ (aboveTheTone.load(), 0);
    // The counters are declared after the meters and so destroyed before them; closing here ends
    // the measuring while the callbacks' references still hold.
    meters.closeMeters();
}
