#pragma once

#include <juce_core/juce_core.h>

/** What one channel's meter shows at a moment. */
struct MeterReading
{
    float levelDb = -1000.0f;   ///< the bar's top
    float holdDb = -1000.0f;    ///< the peak-hold mark
    bool clipped = false;       ///< the clip mark is lit

    bool operator== (const MeterReading& other) const
    {
        return levelDb == other.levelDb && holdDb == other.holdDb && clipped == other.clipped;
    }
};

/** How one channel's meter moves: the bar jumps up to a new peak at once and falls back
    smoothly; the peak-hold mark stays a while at the highest peak, then falls back to the bar;
    the clip mark lights at a peak at full scale and goes out a few seconds after the last one,
    or when the user clears it. Times are seconds on any steady clock. */
class MeterBallistics
{
public:
    static constexpr float silenceDb = -1000.0f;
    static constexpr float fallDbPerSecond = 24.0f;
    static constexpr double holdSeconds = 1.0;
    static constexpr float holdFallDbPerSecond = 30.0f;
    static constexpr double clipSeconds = 3.0;

    /** Takes the channel's peak (a sample magnitude, 1 = full scale) measured up to now. */
    void addPeak (float magnitude, float clipMagnitude, double now);

    /** Forgets everything: silence, nothing held, no clip. */
    void clear();

    /** Puts the clip mark out. */
    void clearClip();

    const MeterReading& getReading() const noexcept { return reading; }

    /** A magnitude in dBFS; silence for 0. */
    static float decibelsOf (float magnitude);

private:
    MeterReading reading;
    double lastTime = 0.0;
    double holdTime = 0.0;
    double clipTime = 0.0;
    bool started = false;
};
