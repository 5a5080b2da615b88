/*
 * Works out peak levels for one simulated microphone at a time, from levels held in the shared
 * core or from a formula over elapsed time. openMeters picks the microphone, takePeaks reads its
 * four channels, and closeMeters drops the choice. wakeOnSignal arms the core's meterWake, and
 * tellWake feeds it the present magnitude. tellWake takes the core's lock itself, while
 * meteredMagnitude expects it to be held.
 */
#include "platform/sim/SimLevelMeters.h"

#include <algorithm>
#include <cmath>

namespace
{
    // 0 dB gives 1 and -20 dB gives 0.1; at or below silenceDb the result is exactly 0, not a tiny
    // remainder.
    float magnitudeOf (float decibels)
    {
        return decibels <= SimCore::silenceDb ? 0.0f : std::pow (10.0f, decibels / 20.0f);
    }
}

SimLevelMeters::SimLevelMeters (std::shared_ptr<SimCore> c)
    : core (std::move (c))
{
}

bool SimLevelMeters::openMeters (AudioObjectID input, AudioObjectID output)
{
    const std::scoped_lock lock (core->lock);

    for (size_t i = 0; i < core->microphones.size(); ++i)
    {
        const auto& m = core->microphones[i];

        // Both ids must belong to the same attached microphone. A mixed pair gives false and
        // leaves an earlier choice in place.
        if (m.attached && input == m.inputId && output == m.outputId)
        {
            core->meteredMicrophone = i;
            return true;
        }
    }

    return false;
}

void SimLevelMeters::closeMeters()
{
    core->meterWake.arm (0.0f, {});

    const std::scoped_lock lock (core->lock);
    core->meteredMicrophone.reset();
}

MeterPeaks SimLevelMeters::takePeaks()
{
    using Side = SimulatedKestrola::Side;
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    const std::scoped_lock lock (core->lock);

    // The chosen index outlives an unplug, so attachment is checked at each take; once plugged in
    // again, the microphone is measured without another openMeters.
    if (! core->meteredMicrophone || ! core->microphones[*core->meteredMicrophone].attached)
        return {};

    const auto& microphone = core->microphones[*core->meteredMicrophone];

    const auto level = [&] (Side side, int channel)
    {
        const auto& set = microphone.signalDb[side == Side::input ? 0 : 1][channel];
        return magnitudeOf (set.has_value() ? *set : demoLevel (side, channel, seconds));
    };

    // The simulated signal is measured afresh at every take.
    return { { level (Side::input, 0), level (Side::input, 1), true },
             { level (Side::output, 0), level (Side::output, 1), true } };
}

bool SimLevelMeters::wakeOnSignal (float floorMagnitude, std::function<void()> wake)
{
    core->meterWake.arm (floorMagnitude, std::move (wake));
    // The signal may already be there, so the wake is told at once and does not wait for the next
    // change.
    tellWake (*core);
    return true;
}

std::optional<float> SimLevelMeters::meteredMagnitude (const SimCore& core)
{
    if (! core.meteredMicrophone || ! core.microphones[*core.meteredMicrophone].attached)
        return std::nullopt;

    float highest = 0.0f;

    for (const auto& side : core.microphones[*core.meteredMicrophone].signalDb)
        for (const auto& level : side)
            highest = std::max (highest, level.has_value() ? magnitudeOf (*level) : 1.0f);

    return highest;
}

void SimLevelMeters::tellWake (SimCore& core)
{
    std::optional<float> magnitude;

    {
        const std::scoped_lock lock (core.lock);
        magnitude = meteredMagnitude (core);
    }

    // Done after the lock is released. With nothing metered there is no magnitude to compare with
    // the floor, so the wake is fired outright.
    if (magnitude.has_value())
        core.meterWake.peak (*magnitude);
    else
        core.meterWake.fire();
}

float SimLevelMeters::demoLevel (SimulatedKestrola::Side side, int channel, double seconds)
{
    // A few slow swells on top of each other: never steady, never past -3 dBFS, the two channels
    // a little apart, so the demo shows living meters without ever clipping.
    constexpr auto twoPi = juce::MathConstants<double>::twoPi;
    // Input stays within -20 ± 17 dB (-37 to -3), output within -26 ± 14 dB (-40 to -12).
    const auto offset = 0.9 * channel;

    if (side == SimulatedKestrola::Side::input)
        return (float) (-20.0 + 9.0 * std::sin (twoPi * 0.45 * seconds + offset)
                              + 5.0 * std::sin (twoPi * 1.7 * seconds + 2.0 * offset)
                              + 3.0 * std::sin (twoPi * 5.3 * seconds));

    return (float) (-26.0 + 10.0 * std::sin (twoPi * 0.3 * seconds + 0.5 * offset)
                          + 4.0 * std::sin (twoPi * 2.9 * seconds + offset));
}
