#include "unit/TestHelpers.h"
#include "fixtures/alsa/TonePcmConfig.h"
#include "fixtures/pipewire/PipeWireServer.h"
#include "fixtures/pipewire/PipeWireToneSource.h"
#include "fixtures/pulseaudio/PulseAudioServer.h"
#include "platform/linux/PipeWireRate.h"
#include "platform/linux/SoundServerLevelMeters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace
{
    constexpr int card = 5;
    constexpr AudioObjectID cardObject = 0x100 + card;
    constexpr float toneDb = -6.0f;
    constexpr int restarts = 20;

    int cardOf (AudioObjectID object)
    {
        return object == cardObject ? card : -1;
    }

    bool toneOnInput (const MeterPeaks& peaks)
    {
        const auto tone = std::pow (10.0f, toneDb / 20.0f);
        return std::abs (peaks.input.left - tone) < 0.002f && std::abs (peaks.input.right - tone) < 0.002f;
    }

    /** The meters as the panel uses them: asked again and again whether they measure, and their
        peaks taken, until they measure the tone or ten seconds pass. */
    bool showTone (LevelMeters& meters)
    {
        return waitUntil ([&] { return meters.openMeters (cardObject, cardObject) && toneOnInput (meters.takePeaks()); }, 10000);
    }

    bool stopMeasuring (LevelMeters& meters)
    {
        return waitUntil ([&] { return ! meters.openMeters (cardObject, cardObject); }, 10000);
    }

    size_t entriesOf (const char* folder)
    {
        std::error_code e;
        const std::filesystem::directory_iterator entries (folder, e);
        return (size_t) std::distance (begin (entries), end (entries));
    }

    /** What this process holds: its descriptors and its threads. */
    struct Holdings
    {
        size_t descriptors = entriesOf ("/proc/self/fd");
        size_t threads = entriesOf ("/proc/self/task");
    };

    /** What each descriptor is open on, for the message of a failure. */
    std::string descriptorTargets()
    {
        std::string targets;
        std::error_code e;

        for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd", e))
            targets += "\n  " + entry.path().filename().string() + " -> " + std::filesystem::read_symlink (entry.path(), e).string();

        return targets;
    }

    /** Whether what the process holds comes back down to the earlier count: a thread or a
        descriptor let go of may go a moment later. */
    bool holdsNoMoreThan (const Holdings& earlier)
    {
        return waitUntil ([&] { const Holdings now; return now.descriptors <= earlier.descriptors && now.threads <= earlier.threads; }, 5000);
    }

    /** What a window minimised and restored again and again does to the meters, on the message
        thread, while the server is stopped: close them, open them, take their peaks. True when
        every round came back while the server still did not answer and a message posted
        meanwhile came through. Closed and opened again while a connection is being made, the
        meters must take that connection once it stands. How soon each call comes back is the
        bench's to measure, never a test's. */
    bool minimiseAndRestoreWhileStopped (LevelMeters& meters, int rounds)
    {
        for (int round = 0; round < rounds; ++round)
        {
            meters.closeMeters();
            meters.takePeaks();
            meters.openMeters (cardObject, cardObject);

            // A posted message must still come through: the message thread waits for nobody.
            if (! runPostedMessages())
                return false;

            meters.takePeaks();
            meters.openMeters (cardObject, cardObject);
        }

        return true;
    }

    class PipeWireRestartTest : public testing::Test
    {
    protected:
        /** The card's source node on the (new) server, linked to the meters once they stream. */
        bool toneToMeters()
        {
            return tone.createNode (card) && tone.linkTo ("kestrola-meter-input");
        }

        // The tone's ALSA configuration first: the daemon reads it when it opens the PCM.
        PipeWireToneSource tone { KESTROLA_TONE_PLUGIN, toneDb };
        PipeWireServer server;
    };

    class PulseAudioRestartTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! PulseAudioServer::isInstalled())
                GTEST_SKIP() << "PulseAudio is not installed (the Debian package pulseaudio): its meters cannot be tried";
        }

        TonePcmConfig tone { KESTROLA_TONE_PLUGIN, toneDb };
        PulseAudioServer server { { "load-module module-alsa-source device=" + std::string (TonePcmConfig::pcmName)
                                    + " source_name=kestrola-tone-source rate=48000 source_properties=alsa.card=" + std::to_string (card) } };
    };
}

TEST_F (PipeWireRestartTest, MetersAndRateComeBackAfterEachRestartWithNothingLeftBehind)
{
    ASSERT_TRUE (server.isRunning());
    ASSERT_TRUE (tone.createNode (card));

    SoundServerLevelMeters meters (cardOf);
    PipeWireRate rate;
    ASSERT_TRUE (waitUntil ([&] { return meters.openMeters (cardObject, cardObject); }, 10000));
    ASSERT_TRUE (tone.linkTo ("kestrola-meter-input"));
    ASSERT_TRUE (showTone (meters));

    Holdings settled;

    for (int restart = 1; restart <= restarts; ++restart)
    {
        server.kill();
        ASSERT_TRUE (stopMeasuring (meters)) << "restart " << restart << ": the meters still say they measure a server that went";
        ASSERT_TRUE (waitUntil ([&] { return ! rate.getOpeningRate().has_value(); }, 10000)) << "restart " << restart << ": a rate without a server";

        ASSERT_TRUE (server.start());
        ASSERT_TRUE (waitUntil ([&] { return meters.openMeters (cardObject, cardObject); }, 10000)) << "restart " << restart << ": the meters never came back";
        ASSERT_TRUE (toneToMeters());
        ASSERT_TRUE (showTone (meters)) << "restart " << restart << ": the meters came back without the tone";

        // The rate menu's work: the server's rate known again, and a rate chosen taken.
        ASSERT_TRUE (waitUntil ([&] { return rate.getOpeningRate() == 48000.0; }, 10000)) << "restart " << restart;
        ASSERT_TRUE (rate.forceRate (44100.0)) << "restart " << restart << ": choosing a rate changes nothing";
        EXPECT_EQ (server.setting ("clock.force-rate"), "44100");
        ASSERT_TRUE (rate.forceRate (48000.0));

        // The first restart makes what every restart uses (the link's thread, the libraries' own).
        if (restart == 1)
            settled = Holdings();
    }

    EXPECT_TRUE (holdsNoMoreThan (settled)) << "after " << restarts << " restarts the process holds " << Holdings().descriptors << " descriptors and "
                                            << Holdings().threads << " threads, after the first " << settled.descriptors << " and " << settled.threads
                                            << ":" << descriptorTargets();
}

TEST_F (PipeWireRestartTest, AStoppedServerHoldsNeitherTheWindowNorTheMetersOnceItGoesOn)
{
    ASSERT_TRUE (server.isRunning());
    ASSERT_TRUE (tone.createNode (card));

    SoundServerLevelMeters meters (cardOf);
    PipeWireRate rate;
    ASSERT_TRUE (waitUntil ([&] { return meters.openMeters (cardObject, cardObject); }, 10000));
    ASSERT_TRUE (tone.linkTo ("kestrola-meter-input"));
    ASSERT_TRUE (showTone (meters));

    server.pause();
    EXPECT_TRUE (minimiseAndRestoreWhileStopped (meters, 50));
    server.resume();

    ASSERT_TRUE (waitUntil ([&] { return meters.openMeters (cardObject, cardObject); }, 10000)) << "the meters never came back";
    ASSERT_TRUE (tone.linkTo ("kestrola-meter-input"));
    EXPECT_TRUE (showTone (meters));
    EXPECT_TRUE (rate.forceRate (44100.0));
}

TEST_F (PulseAudioRestartTest, MetersComeBackAfterEachRestartWithNothingLeftBehind)
{
    ASSERT_TRUE (server.isRunning());

    SoundServerLevelMeters meters (cardOf);
    ASSERT_TRUE (showTone (meters));

    Holdings settled;

    for (int restart = 1; restart <= restarts; ++restart)
    {
        server.kill();
        ASSERT_TRUE (stopMeasuring (meters)) << "restart " << restart << ": the meters still say they measure a server that went";
        ASSERT_TRUE (server.start());
        ASSERT_TRUE (showTone (meters)) << "restart " << restart << ": the meters never came back";

        if (restart == 1)
            settled = Holdings();
    }

    EXPECT_TRUE (holdsNoMoreThan (settled)) << "after " << restarts << " restarts the process holds " << Holdings().descriptors << " descriptors and "
                                            << Holdings().threads << " threads, after the first " << settled.descriptors << " and " << settled.threads
                                            << ":" << descriptorTargets();
}

TEST_F (PulseAudioRestartTest, AStoppedServerHoldsNeitherTheWindowNorTheMetersOnceItGoesOn)
{
    ASSERT_TRUE (server.isRunning());

    SoundServerLevelMeters meters (cardOf);
    ASSERT_TRUE (showTone (meters));

    server.pause();
    EXPECT_TRUE (minimiseAndRestoreWhileStopped (meters, 50));
    server.resume();

    EXPECT_TRUE (showTone (meters)) << "the meters never came back";
}

TEST_F (PulseAudioRestartTest, MetersOpenedBeforeAnyServerMeasureOnceOneStarts)
{
    // As on a machine where no server ran yet: not even its folder in the runtime folder.
    server.kill();
    std::filesystem::remove_all (std::filesystem::path (std::getenv ("XDG_RUNTIME_DIR")) / "pulse");

    SoundServerLevelMeters meters (cardOf);
    EXPECT_FALSE (meters.openMeters (cardObject, cardObject));
    ASSERT_TRUE (server.start());
    EXPECT_TRUE (showTone (meters)) << "a failed opening is never tried again";
}
