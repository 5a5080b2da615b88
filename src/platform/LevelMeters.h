#pragma once

#include "platform/AudioObjects.h"

#include <functional>

/** The highest sample magnitude of each channel over a span of time: 0 is silence, 1 is full
    scale (0 dBFS); a floating-point stream may go past it. */
struct ChannelPeaks
{
    float left = 0.0f;
    float right = 0.0f;
    /** Whether anything was measured over the span: a stream delivers its samples in blocks,
        and a span between two blocks has no peak, which is not the same as silence. */
    bool measured = false;
};

/** The microphone's levels: what it captures, and what the computer plays to its output. */
struct MeterPeaks
{
    ChannelPeaks input;
    ChannelPeaks output;
};

/** Measures the microphone's levels while asked to, as a listener beside the programs that
    record and play: measuring never takes the device from them and never changes its rate or
    any of its settings.

    Nothing of the meters runs while they are closed: no stream, no thread of their own. Call on
    the message thread.
*/
class LevelMeters
{
public:
    virtual ~LevelMeters() = default;

    /** Starts measuring the microphone whose input and output are these audio objects; true
        once measuring. Opening open meters changes nothing. False when there is nothing to
        measure (no such microphone, or no way to listen to it); they stay closed. */
    virtual bool openMeters (AudioObjectID input, AudioObjectID output) = 0;

    /** Stops measuring and lets go of everything opened for it. Closing closed meters changes nothing. */
    virtual void closeMeters() = 0;

    /** The peaks since the previous call, or since opening; nothing measured while closed. */
    virtual MeterPeaks takePeaks() = 0;

    /** For meters at rest, instead of looking at them on a timer: asks to be woken, once, from
        any thread, as soon as open meters measure a peak above floorMagnitude on any channel,
        or stop measuring (their server went, the microphone went). Replaces the wake asked for
        before; an empty function asks for none. False when these meters cannot tell, and their
        owner has to keep looking. */
    virtual bool wakeOnSignal (float floorMagnitude, std::function<void()> wake)
    {
        (void) floorMagnitude;
        (void) wake;
        return false;
    }
};
