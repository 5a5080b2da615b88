#pragma once

#include "platform/sim/SimCore.h"

#include <chrono>

/** The simulated microphone's meters. Its signal is a steady tone at the level set for each
    channel or, until one is set, a demo signal whose level moves by itself like a voice and
    music; its peaks are worked out from the time when asked, so no thread runs for them. */
class SimLevelMeters final : public LevelMeters
{
public:
    explicit SimLevelMeters (std::shared_ptr<SimCore> core);

    bool openMeters (AudioObjectID input, AudioObjectID output) override;
    void closeMeters() override;
    MeterPeaks takePeaks() override;
    bool wakeOnSignal (float floorMagnitude, std::function<void()> wake) override;

    /** The highest magnitude the metered microphone's signal has on any channel now (a demo
        signal counts as full scale: it never rests), or none while nothing is metered. Called
        with the core's lock held. */
    static std::optional<float> meteredMagnitude (const SimCore& core);

    /** Tells a wake asked for what the metered signal is now. Called without the core's lock. */
    static void tellWake (SimCore& core);

    /** The demo signal's peak level, in dBFS, at a time (seconds) for a side and channel (0 or 1). */
    static float demoLevel (SimulatedKestrola::Side side, int channel, double seconds);

private:
    std::shared_ptr<SimCore> core;
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};
