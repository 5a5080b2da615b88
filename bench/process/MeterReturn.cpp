// How soon the level meters measure again after their sound server comes back: a private
// PipeWire or PulseAudio daemon serving the tone PCM of the test tree is killed and started again,
// round after round, while the meters are asked as the panel asks them (every half second); the
// figure is the time from the daemon answering again to the meters measuring the tone. Also how
// long the message thread's calls took while the daemon was stopped (SIGSTOP) and the meters were
// closed and opened meanwhile, as a window minimised and restored does.
//
//   kestrola-meter-return [pipewire|pulseaudio] [ROUNDS]
//
// Nothing here is a test: the figures depend on the machine and its load.
#include "fixtures/alsa/TonePcmConfig.h"
#include "fixtures/pipewire/PipeWireServer.h"
#include "fixtures/pipewire/PipeWireToneSource.h"
#include "fixtures/pulseaudio/PulseAudioServer.h"
#include "platform/linux/SoundServerLevelMeters.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr int card = 5;
    constexpr AudioObjectID cardObject = 0x100 + card;
    constexpr float toneDb = -6.0f;
    constexpr int askEveryMs = 500;   // as the panel asks while the meters are wanted
    constexpr int giveUpMs = 20000;

    int cardOf (AudioObjectID object)
    {
        return object == cardObject ? card : -1;
    }

    bool toneOnInput (const MeterPeaks& peaks)
    {
        const auto tone = std::pow (10.0f, toneDb / 20.0f);
        return std::abs (peaks.input.left - tone) < 0.002f;
    }

    double millisecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    /** How long the meters took to say they measure (what makes the panel show them), and to
        measure the tone, as the panel asks them; -1 for one that never came. */
    struct Return
    {
        double open = -1.0;
        double measuring = -1.0;
    };

    /** Asks the meters as the panel does until they measure the tone. onceOpen runs when they
        first say they measure (the tone's link to their stream, which only then exists). */
    Return untilMeasuring (LevelMeters& meters, const std::function<void()>& onceOpen)
    {
        const auto start = Clock::now();
        Return result;

        while (millisecondsSince (start) < giveUpMs)
        {
            if (meters.openMeters (cardObject, cardObject))
            {
                if (result.open < 0)
                {
                    result.open = millisecondsSince (start);
                    onceOpen();
                }

                if (toneOnInput (meters.takePeaks()))
                {
                    result.measuring = millisecondsSince (start);
                    return result;
                }
            }

            juce::MessageManager::getInstance()->runDispatchLoopUntil (askEveryMs);
        }

        return result;
    }

    void printFigures (const char* what, std::vector<double> figures)
    {
        std::sort (figures.begin(), figures.end());

        if (figures.empty() || figures.front() < 0)
        {
            std::printf ("%-44s never (%zu rounds)\n", what, figures.size());
            return;
        }

        std::printf ("%-44s min %7.1f ms  median %7.1f ms  max %7.1f ms  (%zu rounds)\n", what,
                     figures.front(), figures[figures.size() / 2], figures.back(), figures.size());
    }

    /** The longest call of the message thread's close, open and take while the server is stopped. */
    double longestCallWhileStopped (LevelMeters& meters, int rounds)
    {
        double longest = 0.0;

        for (int round = 0; round < rounds; ++round)
        {
            for (const auto& call : std::vector<std::function<void()>> { [&] { meters.closeMeters(); },
                                                                          [&] { meters.openMeters (cardObject, cardObject); },
                                                                          [&] { meters.takePeaks(); } })
            {
                const auto start = Clock::now();
                call();
                longest = std::max (longest, millisecondsSince (start));
            }

            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        return longest;
    }

    /** firstOpen and laterOpen run when the meters first measure, on the first server (or after
        it was stopped a while) and on each one started again. */
    template <typename Server>
    int measure (Server& server, int rounds, const std::function<void()>& firstOpen, const std::function<void()>& laterOpen)
    {
        if (! server.isRunning())
        {
            std::fprintf (stderr, "the sound server did not start\n");
            return 1;
        }

        SoundServerLevelMeters meters (cardOf);
        std::vector<double> open, measuring, stalled;

        if (untilMeasuring (meters, firstOpen).measuring < 0)
        {
            std::fprintf (stderr, "the meters never measured the tone\n");
            return 1;
        }

        for (int round = 0; round < rounds; ++round)
        {
            server.kill();

            // The meters notice the loss first, as the panel's would.
            while (meters.openMeters (cardObject, cardObject))
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

            if (! server.start())
            {
                std::fprintf (stderr, "the sound server did not start again\n");
                return 1;
            }

            const auto back = untilMeasuring (meters, laterOpen);
            open.push_back (back.open);
            measuring.push_back (back.measuring);

            server.pause();
            stalled.push_back (longestCallWhileStopped (meters, 20));
            server.resume();

            // The same server: the meters' new stream is linked to the tone as at first.
            if (untilMeasuring (meters, firstOpen).measuring < 0)
            {
                std::fprintf (stderr, "the meters did not come back after the server was stopped\n");
                return 1;
            }
        }

        printFigures ("server back -> meters open (shown):", open);
        printFigures ("server back -> meters measuring the tone:", measuring);
        printFigures ("longest call while the server is stopped:", stalled);
        return 0;
    }
}

int main (int argc, char** argv)
{
    const std::string server = argc > 1 ? argv[1] : "pipewire";
    const int rounds = argc > 2 ? std::max (1, std::atoi (argv[2])) : 10;
    const juce::ScopedJuceInitialiser_GUI framework;

    if (server == "pipewire")
    {
        PipeWireToneSource tone { KESTROLA_TONE_PLUGIN, toneDb };
        PipeWireServer daemon;
        if (! tone.createNode (card))
        {
            std::fprintf (stderr, "the tone's node was not made\n");
            return 1;
        }

        // A server started again has neither the tone's node nor a link to the meters' stream.
        return measure (daemon, rounds, [&] { tone.linkTo ("kestrola-meter-input"); },
                        [&] { tone.createNode (card) && tone.linkTo ("kestrola-meter-input"); });
    }

    if (server == "pulseaudio")
    {
        if (! PulseAudioServer::isInstalled())
        {
            std::fprintf (stderr, "PulseAudio is not installed (the Debian package pulseaudio)\n");
            return 1;
        }

        TonePcmConfig tone { KESTROLA_TONE_PLUGIN, toneDb };
        PulseAudioServer daemon { { "load-module module-alsa-source device=" + std::string (TonePcmConfig::pcmName)
                                    + " source_name=kestrola-tone-source rate=48000 source_properties=alsa.card=" + std::to_string (card) } };
        return measure (daemon, rounds, [] {}, [] {});
    }

    std::fprintf (stderr, "usage: kestrola-meter-return [pipewire|pulseaudio] [ROUNDS]\n");
    return 2;
}
