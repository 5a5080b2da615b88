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
    /** How long after a measurement the next one can still be on its way. A sound server hands
        a meter its samples in blocks that can come less often than the display looks (every
        43 to 46 ms at the block size a meter asks for); only a longer gap means nothing comes. */
    static constexpr double measurementGapSeconds = 0.1;

    /** Takes the channel's peak (a sample magnitude, 1 = full scale) measured up to now. */
    void addPeak (float magnitude, float clipMagnitude, double now);

    /** Moves the meter on to now when nothing was measured since the previous call. Within
        measurementGapSeconds of the last measurement, that one stands: the bar falls toward it
        as if it came again, and no peak-hold or clip mark is renewed. After that, silence. */
    void addNoMeasurement (double now);

    /** Forgets everything: silence, nothing held, no clip. */
    void clear();

    /** Puts the clip mark out. */
    void clearClip();

    const MeterReading& getReading() const noexcept { return reading; }

    /** A magnitude in dBFS; silence for 0. */
    static float decibelsOf (float magnitude);

private:
    void moveOn (float peakDb, bool measured, bool clips, double now);

    MeterReading reading;
    float lastPeakDb = silenceDb;
    double lastMeasuredTime = 0.0;
    double lastTime = 0.0;
    double holdTime = 0.0;
    double clipTime = 0.0;
    bool started = false;
};
