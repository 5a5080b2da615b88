/*
 * Checks the level meters of the simulated microphone, with no audio running. Text commands set a
 * signal in decibels for each side, openMeters starts the measuring, and takePeaks returns the
 * levels as linear magnitudes. The "get" command reports the stored signal and whether the meters
 * are open, so the tests can compare what was set with what is measured. Setting a signal needs
 * the microphone attached, but not open meters.
 */
#include "platform/sim/SimCommands.h"
#include "platform/sim/SimLevelMeters.h"

#include <gtest/gtest.h>

namespace
{
    using Side = SimulatedKestrola::Side;

    // Amplitude decibels: 0 gives 1.0, -20 gives 0.1 and -120 gives 0.000001.
    float magnitude (float decibels) { return std::pow (10.0f, decibels / 20.0f); }

    juce::var state (SimulatedKestrola& sim) { return juce::JSON::parse (runSimCommand (sim, "get")); }
}

TEST (SimLevelMeters, MeasureTheSignalSetOnEachSideOnlyWhileOpen)
{
    SimulatedKestrola sim;
    auto& meters = sim.levelMeters();
    ASSERT_EQ (runSimCommand (sim, "set signal in -6 -12"), "ok");
    ASSERT_EQ (runSimCommand (sim, "set signal out -20 -120"), "ok");

    const auto closed = meters.takePeaks();
    // The signal is already set here, so the silence comes from the meters being closed.
    EXPECT_EQ (closed.input.left, 0.0f);
    EXPECT_FALSE ((bool) state (sim)["meter_open"]);

    ASSERT_TRUE (meters.openMeters (SimulatedKestrola::inputDeviceId, SimulatedKestrola::outputDeviceId));
    EXPECT_TRUE ((bool) state (sim)["meter_open"]);

    const auto peaks = meters.takePeaks();
    EXPECT_NEAR (peaks.input.left, magnitude (-6.0f), 1.0e-6f);
    EXPECT_NEAR (peaks.input.right, magnitude (-12.0f), 1.0e-6f);
    EXPECT_NEAR (peaks.output.left, magnitude (-20.0f), 1.0e-6f);
    // The expected value is itself only 1e-6, so the tolerance used for the others would let
    // silence pass.
    EXPECT_NEAR (peaks.output.right, magnitude (-120.0f), 1.0e-9f);

    meters.closeMeters();
    EXPECT_FALSE ((bool) state (sim)["meter_open"]);
    EXPECT_EQ (meters.takePeaks().input.left, 0.0f);
}

TEST (SimLevelMeters, LevelsAreHeldToFullScaleAndFarBelowItIsSilence)
{
    SimulatedKestrola sim;
    // Levels above 0 dB are held to 0, which is magnitude 1.0.
    ASSERT_EQ (runSimCommand (sim, "set signal in 6 0"), "ok");
    ASSERT_EQ (runSimCommand (sim, "set signal out -300 -200"), "ok");
    ASSERT_TRUE (sim.levelMeters().openMeters (SimulatedKestrola::inputDeviceId, SimulatedKestrola::outputDeviceId));

    const auto peaks = sim.levelMeters().takePeaks();
    EXPECT_EQ (peaks.input.left, 1.0f);
    EXPECT_EQ (peaks.input.right, 1.0f);
    // Even the held level of -200 dB would convert to a tiny non-zero float. Exactly 0 shows that
    // such levels count as silence, while -120 dB is still measured.
    EXPECT_EQ (peaks.output.left, 0.0f);
    EXPECT_EQ (peaks.output.right, 0.0f);

    const auto s = state (sim);
    // The state reports the level after it was held to the range: 6 became 0, and -300 became
    // -200.
    EXPECT_EQ ((double) s["signal_in"][0], 0.0);
    EXPECT_EQ ((double) s["signal_out"][0], -200.0);
}

TEST (SimLevelMeters, NothingToMeasureWithoutTheMicrophone)
{
    // Starts with the microphone detached.
    SimulatedKestrola sim (false);
    EXPECT_FALSE (sim.levelMeters().openMeters (SimulatedKestrola::inputDeviceId, SimulatedKestrola::outputDeviceId));
    EXPECT_FALSE ((bool) state (sim)["meter_open"]);
    EXPECT_TRUE (runSimCommand (sim, "set signal in -6 -6").startsWith ("error: "));

    // Meters opened before the microphone goes measure silence, and stay open until closed:
    // closing them is the panel's business.
    sim.plug();
    // The built-in device is refused even with the microphone attached.
    EXPECT_FALSE (sim.levelMeters().openMeters (SimulatedKestrola::builtInDeviceId, SimulatedKestrola::builtInDeviceId));
    // Has to be set again, because the attempt made while detached was refused.
    ASSERT_EQ (runSimCommand (sim, "set signal in -6 -6"), "ok");
    ASSERT_TRUE (sim.levelMeters().openMeters (SimulatedKestrola::inputDeviceId, SimulatedKestrola::outputDeviceId));
    sim.unplug();
    EXPECT_EQ (sim.levelMeters().takePeaks().input.left, 0.0f);
    EXPECT_TRUE ((bool) state (sim)["meter_open"]);
}

TEST (SimLevelMeters, SignalCommandsNeedASideAndTwoLevels)
{
    SimulatedKestrola sim;
    const auto before = juce::JSON::toString (state (sim));

    // Non-finite levels are refused, whereas a finite one out of range, such as -300, is accepted
    // and held to the range.
    for (const auto* line : { "set signal", "set signal in", "set signal in -6", "set signal up -6 -6",
                              "set signal in -6 -6 -6", "set signal in a -6", "set signal out nan 0", "set signal in -inf 0" })
        EXPECT_TRUE (runSimCommand (sim, line).startsWith ("error: ")) << line;

    EXPECT_EQ (juce::JSON::toString (state (sim)), before);
    // Until a signal is set, the state holds no number for it.
    EXPECT_TRUE (state (sim)["signal_in"][0].isVoid());
}

TEST (SimLevelMeters, TheDemoSignalMovesAndNeverClips)
{
    for (const auto side : { Side::input, Side::output })
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            // Each start value lies beyond the end of the allowed range of -60 to -3, so the first
            // level inside it replaces both.
            auto lowest = 0.0f, highest = -1000.0f;

            // Samples the times 0 to 59.99 in steps of 0.01. Each channel of each side must keep
            // to the limits and move on its own.
            for (int step = 0; step < 6000; ++step)
            {
                const auto level = SimLevelMeters::demoLevel (side, channel, step * 0.01);
                lowest = juce::jmin (lowest, level);
                highest = juce::jmax (highest, level);
            }

            EXPECT_LE (highest, -3.0f);
            EXPECT_GE (lowest, -60.0f);
            EXPECT_GT (highest - lowest, 15.0f) << "a demo signal that hardly moves";
        }
    }
}
