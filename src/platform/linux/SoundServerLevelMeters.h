#pragma once

#include "platform/linux/PipeWireLevelMeters.h"
#include "platform/linux/PulseAudioLevelMeters.h"
#include "platform/linux/SoundServerLink.h"

#include <mutex>

/** The level meters through whichever sound server runs: PipeWire where it runs, PulseAudio
    where it runs instead; with neither (ALSA alone) nothing measures and the panel hides the
    meters.

    Opening asks for the meters and answers at once whether a server measures now; connecting
    happens on a thread of its own (see SoundServerLink), so that a server that is slow, stopped
    or gone never holds the caller. Until closed, a server that goes is let go of, and one that
    comes (again, or for the first time) is connected to: opening again tells when the meters
    measure. */
class SoundServerLevelMeters final : public LevelMeters
{
public:
    /** cardOfObject: the ALSA card index of an audio object, or -1 for an object that is no card;
        called on the connecting thread. pipeWireRemote, pulseAudioServer: the servers' addresses,
        empty for the usual ones. */
    explicit SoundServerLevelMeters (std::function<int (AudioObjectID)> cardOfObject,
                                     juce::String pipeWireRemote = {}, juce::String pulseAudioServer = {});
    ~SoundServerLevelMeters() override;

    /** True while a server measures; false while none does yet (or any more), the meters then
        connecting to the next that comes. */
    bool openMeters (AudioObjectID input, AudioObjectID output) override;
    void closeMeters() override;
    MeterPeaks takePeaks() override;
    bool wakeOnSignal (float floorMagnitude, std::function<void()> wake) override;

private:
    bool connect();
    bool stillConnected();
    void disconnect();

    /** Before the servers' meters, which tell it from their threads. */
    PeakWake peakWake;
    PipeWireLevelMeters pipeWire;
    PulseAudioLevelMeters pulseAudio;

    std::mutex lock;
    AudioObjectID input = 0, output = 0;
    bool wanted = false;
    /** The way that measures, set by the connecting thread once it does; the message thread
        takes its peaks. */
    LevelMeters* measuring = nullptr;
    /** The way the connecting thread opened; only that thread touches it. */
    LevelMeters* connected = nullptr;

    /** Last, so that its thread ends before anything it uses goes. */
    SoundServerLink link;

    JUCE_DECLARE_NON_COPYABLE (SoundServerLevelMeters)
};
