#include "platform/linux/SoundServerLevelMeters.h"

SoundServerLevelMeters::SoundServerLevelMeters (std::function<int (AudioObjectID)> cardOfObject,
                                                juce::String pipeWireRemote, juce::String pulseAudioServer)
    : pipeWire (cardOfObject, pipeWireRemote),
      pulseAudio (cardOfObject, pulseAudioServer),
      link ({ SoundServerLink::pipeWireSocket (pipeWireRemote), SoundServerLink::pulseAudioSocket (pulseAudioServer) },
            { [this] { return connect(); }, [this] { return stillConnected(); }, [this] { disconnect(); } })
{
    // A server that goes wakes meters at rest too: they have stopped measuring.
    pipeWire.setLostCallback ([this] { link.lost(); peakWake.fire(); });
    pulseAudio.setLostCallback ([this] { link.lost(); peakWake.fire(); });
    pipeWire.setPeakWake (&peakWake);
    pulseAudio.setPeakWake (&peakWake);
}

SoundServerLevelMeters::~SoundServerLevelMeters() = default;

bool SoundServerLevelMeters::openMeters (AudioObjectID in, AudioObjectID out)
{
    {
        const std::scoped_lock guard (lock);
        input = in;
        output = out;
        wanted = true;

        if (measuring != nullptr)
            return true;
    }

    link.want();
    return false;
}

bool SoundServerLevelMeters::wakeOnSignal (float floorMagnitude, std::function<void()> wake)
{
    peakWake.arm (floorMagnitude, std::move (wake));

    // Meters that no longer measure are news already.
    bool stopped;

    {
        const std::scoped_lock guard (lock);
        stopped = measuring == nullptr;
    }

    if (stopped)
        peakWake.fire();

    return true;
}

void SoundServerLevelMeters::closeMeters()
{
    peakWake.arm (0.0f, {});

    {
        const std::scoped_lock guard (lock);
        wanted = false;
        measuring = nullptr;
    }

    link.letGo();
}

MeterPeaks SoundServerLevelMeters::takePeaks()
{
    const std::scoped_lock guard (lock);
    return measuring != nullptr ? measuring->takePeaks() : MeterPeaks {};
}

bool SoundServerLevelMeters::connect()
{
    AudioObjectID in, out;

    {
        const std::scoped_lock guard (lock);
        in = input;
        out = output;
    }

    for (LevelMeters* way : { static_cast<LevelMeters*> (&pipeWire), static_cast<LevelMeters*> (&pulseAudio) })
    {
        if (way->openMeters (in, out))
        {
            connected = way;

            // Closed meanwhile: the link's thread lets go of it next.
            const std::scoped_lock guard (lock);

            if (wanted)
                measuring = way;

            return true;
        }
    }

    return false;
}

bool SoundServerLevelMeters::stillConnected()
{
    const auto holds = connected == &pipeWire ? pipeWire.isConnected() : pulseAudio.isConnected();

    // Closed and opened again while the connection was being made, the meters are wanted after
    // all: the connection made meanwhile measures, instead of standing unused while every
    // open finds the link already wanted.
    if (holds)
    {
        const std::scoped_lock guard (lock);

        if (wanted && measuring == nullptr)
            measuring = connected;
    }

    return holds;
}

void SoundServerLevelMeters::disconnect()
{
    {
        const std::scoped_lock guard (lock);
        measuring = nullptr;
    }

    peakWake.fire();

    if (connected != nullptr)
        connected->closeMeters();

    connected = nullptr;
}
