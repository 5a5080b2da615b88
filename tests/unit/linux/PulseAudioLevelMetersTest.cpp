#include "unit/TestHelpers.h"
#include "fixtures/FixtureProcess.h"
#include "fixtures/ToneFile.h"
#include "fixtures/alsa/TonePcmConfig.h"
#include "fixtures/pulseaudio/PulseAudioServer.h"
#include "platform/linux/PulseAudioLevelMeters.h"
#include "platform/linux/SoundServerLevelMeters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>

namespace
{
    constexpr int card = 5;
    constexpr AudioObjectID cardObject = 0x100 + card;
    constexpr float toneDb = -6.0f;
    constexpr float tolerance = 0.002f;

    int cardOf (AudioObjectID object)
    {
        return object == cardObject ? card : -1;
    }

    float magnitude (float decibels) { return std::pow (10.0f, decibels / 20.0f); }

    bool near (float peak, float decibels) { return std::abs (peak - magnitude (decibels)) < tolerance; }

    /** The microphone's capture as PulseAudio serves a card: the tone PCM, named for the card as
        the server names a card's devices. */
    std::string cardSource()
    {
        return "load-module module-alsa-source device=" + std::string (TonePcmConfig::pcmName)
             + " source_name=kestrola-tone-source rate=48000 source_properties=alsa.card=" + std::to_string (card);
    }

    std::string cardSink()
    {
        return "load-module module-alsa-sink device=" + std::string (TonePcmConfig::pcmName)
             + " sink_name=kestrola-tone-sink rate=48000 sink_properties=alsa.card=" + std::to_string (card);
    }

    /** Another card's output, which the meters must leave alone. */
    const std::string otherCardSink = "load-module module-null-sink sink_name=other-card-sink rate=48000 sink_properties=alsa.card=3";

    /** Takes the meters' peaks, as the panel does, until they hold or ten seconds pass; returns
        the last peaks. */
    MeterPeaks waitForPeaks (LevelMeters& meters, std::function<bool (const MeterPeaks&)> wanted)
    {
        MeterPeaks peaks;
        waitUntil ([&] {
            peaks = meters.takePeaks();
            return wanted (peaks);
        }, 10000);
        return peaks;
    }

    bool toneOnInput (const MeterPeaks& peaks) { return near (peaks.input.left, toneDb) && near (peaks.input.right, toneDb); }

    class PulseAudioLevelMetersTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! PulseAudioServer::isInstalled())
                GTEST_SKIP() << "PulseAudio is not installed (the Debian package pulseaudio): its meters cannot be tried";
        }

        // The tone's ALSA configuration first: the daemon reads it when it opens the PCM.
        TonePcmConfig tone { KESTROLA_TONE_PLUGIN, toneDb };
    };
}

TEST_F (PulseAudioLevelMetersTest, TheMicrophonesCaptureThroughTheSoundServerShowsOnTheMeters)
{
    PulseAudioServer server ({ cardSource(), cardSink() });
    ASSERT_TRUE (server.isRunning());

    PulseAudioLevelMeters meters (cardOf);
    ASSERT_TRUE (meters.openMeters (cardObject, cardObject));

    const auto peaks = waitForPeaks (meters, toneOnInput);
    EXPECT_NEAR (peaks.input.left, magnitude (toneDb), tolerance);
    EXPECT_NEAR (peaks.input.right, magnitude (toneDb), tolerance);
    EXPECT_TRUE (peaks.input.measured);
    EXPECT_EQ (peaks.output.left, 0.0f) << "nothing plays to the card's sink";

    // The server's own view: a record stream on the source and one on the sink's monitor while
    // open, none once closed.
    const auto streams = [&] {
        const auto listing = server.pactl ("list short source-outputs").value_or ("");
        return std::count (listing.begin(), listing.end(), '\n');
    };
    EXPECT_TRUE (waitUntil ([&] { return streams() == 2; }, 10000)) << streams() << " streams while open";

    meters.closeMeters();
    const auto closed = meters.takePeaks();
    EXPECT_EQ (closed.input.left, 0.0f);
    EXPECT_FALSE (closed.input.measured) << "closed meters measure nothing";
    EXPECT_TRUE (waitUntil ([&] { return streams() == 0; }, 10000)) << streams() << " streams left open after closing";
}

TEST_F (PulseAudioLevelMetersTest, WhatTheComputerPlaysToTheMicrophoneShowsOnTheOutputMeters)
{
    PulseAudioServer server ({ cardSource(), cardSink(), otherCardSink });
    ASSERT_TRUE (server.isRunning());

    PulseAudioLevelMeters meters (cardOf);
    ASSERT_TRUE (meters.openMeters (cardObject, cardObject));

    // Each channel at its own level, so that a channel shown on the other's meter shows; louder
    // on the other card, so that its sound on these meters shows.
    const juce::TemporaryFile music (".wav"), elsewhere (".wav");
    const auto musicPath = music.getFile().getFullPathName().toStdString();
    const auto elsewherePath = elsewhere.getFile().getFullPathName().toStdString();
    ASSERT_TRUE (writeToneFile (musicPath, -12.0, -20.0, 30));
    ASSERT_TRUE (writeToneFile (elsewherePath, -3.0, -3.0, 30));
    auto player = server.play (musicPath, "kestrola-tone-sink");
    auto otherPlayer = server.play (elsewherePath, "other-card-sink");
    ASSERT_GT (player, 0);
    ASSERT_GT (otherPlayer, 0);

    const auto peaks = waitForPeaks (meters, [] (const MeterPeaks& p) {
        return near (p.output.left, -12.0f) && near (p.output.right, -20.0f) && toneOnInput (p);
    });
    stopFixtureProcess (player);
    stopFixtureProcess (otherPlayer);

    EXPECT_NEAR (peaks.output.left, magnitude (-12.0f), tolerance);
    EXPECT_NEAR (peaks.output.right, magnitude (-20.0f), tolerance);
    EXPECT_NEAR (peaks.input.left, magnitude (toneDb), tolerance) << "the input meters show the capture, not what plays";
}

TEST_F (PulseAudioLevelMetersTest, AnIdleSinkIsLeftToSleepWhileTheMicrophonesSourceRuns)
{
    PulseAudioServer server ({ cardSource(), cardSink(), "load-module module-suspend-on-idle timeout=1" });
    ASSERT_TRUE (server.isRunning());

    PulseAudioLevelMeters meters (cardOf);
    ASSERT_TRUE (meters.openMeters (cardObject, cardObject));
    ASSERT_TRUE (toneOnInput (waitForPeaks (meters, toneOnInput)));

    // The state of each source and sink, as "NAME ... STATE" lines.
    const auto stateOf = [&] (const std::string& kind, const std::string& name) {
        std::istringstream listing (server.pactl ("list short " + kind).value_or (""));
        std::string line;

        while (std::getline (listing, line))
            if (line.find ("\t" + name + "\t") != std::string::npos)
                return line.substr (line.rfind ('\t') + 1);

        return std::string();
    };

    EXPECT_TRUE (waitUntil ([&] { return stateOf ("sinks", "kestrola-tone-sink") == "SUSPENDED"; }, 10000))
        << "the output meter keeps the idle sink running: " << stateOf ("sinks", "kestrola-tone-sink");
    EXPECT_EQ (stateOf ("sources", "kestrola-tone-source"), "RUNNING") << "the input meter let the microphone sleep";
    EXPECT_TRUE (toneOnInput (waitForPeaks (meters, toneOnInput)));
}

TEST_F (PulseAudioLevelMetersTest, TheDeviceStaysTheServersAndAnotherRecorderGetsItToo)
{
    PulseAudioServer server ({ cardSource(), cardSink() });
    ASSERT_TRUE (server.isRunning());

    PulseAudioLevelMeters meters (cardOf);
    ASSERT_TRUE (meters.openMeters (cardObject, cardObject));
    ASSERT_TRUE (toneOnInput (waitForPeaks (meters, toneOnInput)));

    // Another program records the microphone while the meters run.
    const juce::TemporaryFile recording (".wav");
    const auto path = recording.getFile().getFullPathName().toStdString();
    auto recorder = server.record ("kestrola-tone-source", path);
    ASSERT_GT (recorder, 0);

    const auto recorded = [&] { std::error_code e; return std::filesystem::file_size (path, e) > 48000u; };
    EXPECT_TRUE (waitUntil (recorded, 10000)) << "the recorder got nothing while the meters ran";
    EXPECT_TRUE (toneOnInput (waitForPeaks (meters, toneOnInput)));
    stopFixtureProcess (recorder);

    // Only the sound server ever opened the device's PCMs, never the meters' own process.
    const auto openers = tone.openers();
    EXPECT_FALSE (openers.empty());
    EXPECT_EQ (std::count (openers.begin(), openers.end(), ::getpid()), 0);
}

TEST_F (PulseAudioLevelMetersTest, TheCardsSourceIsMeasuredWheneverItComes)
{
    // The server sets the card up after the meters opened, lets go of it, and sets it up again.
    PulseAudioServer server ({});
    ASSERT_TRUE (server.isRunning());

    PulseAudioLevelMeters meters (cardOf);
    ASSERT_TRUE (meters.openMeters (cardObject, cardObject));

    const auto module = server.pactl (cardSource());
    ASSERT_TRUE (module.has_value());
    EXPECT_TRUE (toneOnInput (waitForPeaks (meters, toneOnInput))) << "a source that came after opening is not measured";

    ASSERT_TRUE (server.pactl ("unload-module " + *module).has_value());
    EXPECT_TRUE (waitUntil ([&] { return meters.takePeaks().input.left == 0.0f; }, 10000)) << "the source went, its level stayed";

    ASSERT_TRUE (server.pactl (cardSource()).has_value());
    EXPECT_TRUE (toneOnInput (waitForPeaks (meters, toneOnInput))) << "a source that came back is not measured";
}

TEST_F (PulseAudioLevelMetersTest, WherePulseAudioRunsInsteadOfPipeWireTheMetersGoThroughIt)
{
    PulseAudioServer server ({ cardSource() });
    ASSERT_TRUE (server.isRunning());

    // The runtime folder holds PulseAudio's socket and no PipeWire's.
    SoundServerLevelMeters meters (cardOf);
    ASSERT_TRUE (waitUntil ([&] { return meters.openMeters (cardObject, cardObject); }, 10000));
    EXPECT_TRUE (toneOnInput (waitForPeaks (meters, toneOnInput)));
}

TEST_F (PulseAudioLevelMetersTest, NothingToOpenWithoutTheCardOrTheServer)
{
    PulseAudioServer server ({ cardSource() });
    ASSERT_TRUE (server.isRunning());

    PulseAudioLevelMeters meters (cardOf);
    EXPECT_FALSE (meters.openMeters (0x20, 0x20));

    const auto nowhere = "unix:" + juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kestrola-no-server", "").getFullPathName();
    PulseAudioLevelMeters elsewhere (cardOf, nowhere);
    EXPECT_FALSE (elsewhere.openMeters (cardObject, cardObject));
    EXPECT_EQ (elsewhere.takePeaks().input.left, 0.0f);

    // With no server at all, the sound servers' meters stay closed (the panel hides them).
    server.pactl ("exit");
    ASSERT_TRUE (waitUntil ([&] { return ! server.pactl ("info").has_value(); }, 10000));
    SoundServerLevelMeters none (cardOf);
    EXPECT_FALSE (none.openMeters (cardObject, cardObject));
}

TEST_F (PulseAudioLevelMetersTest, MetersAtRestAreWokenByASignalAndByTheirServerGoing)
{
    PulseAudioServer server ({ cardSource() });
    ASSERT_TRUE (server.isRunning());

    SoundServerLevelMeters meters (cardOf);
    ASSERT_TRUE (waitUntil ([&] { return meters.openMeters (cardObject, cardObject); }, 10000));
    ASSERT_TRUE (toneOnInput (waitForPeaks (meters, toneOnInput)));

    // The tone reaches a floor below it: one wake.
    std::atomic<int> signal { 0 };
    ASSERT_TRUE (meters.wakeOnSignal (magnitude (toneDb - 3.0f), [&] { ++signal; }));
    EXPECT_TRUE (waitUntil ([&] { return signal.load() == 1; }, 5000));

    // Above the tone nothing wakes, until the server goes: the meters measure no more.
    std::atomic<int> gone { 0 };
    ASSERT_TRUE (meters.wakeOnSignal (magnitude (toneDb + 3.0f), [&] { ++gone; }));
    ASSERT_TRUE (toneOnInput (waitForPeaks (meters, toneOnInput)));
    EXPECT_EQ (gone.load(), 0);

    server.kill();
    EXPECT_TRUE (waitUntil ([&] { return gone.load() == 1; }, 10000));
    EXPECT_EQ (signal.load(), 1);
}
