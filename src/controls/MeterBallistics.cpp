/*
 * Turns peaks into the levels one meter shows. addPeak and addNoMeasurement both end in moveOn,
 * which applies the time passed since the previous call, so the fall does not depend on how often
 * the meter is asked.
 */
#include "controls/MeterBallistics.h"

#include <cmath>

float MeterBallistics::decibelsOf (float magnitude)
{
    // The logarithm of 0 is minus infinity, so silence has a finite floor instead. A magnitude of
    // 0.5 gives about -6 dB.
    return magnitude > 0.0f ? juce::jmax (silenceDb, 20.0f * std::log10 (magnitude)) : silenceDb;
}

void MeterBallistics::addPeak (float magnitude, float clipMagnitude, double now)
{
    lastPeakDb = decibelsOf (magnitude);
    lastMeasuredTime = now;
    moveOn (lastPeakDb, true, magnitude >= clipMagnitude, now);
}

void MeterBallistics::addNoMeasurement (double now)
{
    // The silent peak below restarts the gap, but what then stands is silence itself, so the bar
    // keeps falling.
    if (started && now - lastMeasuredTime <= measurementGapSeconds)
        moveOn (lastPeakDb, false, false, now);
    else
        addPeak (0.0f, 1.0f, now);   // silence, which reaches no clip level
}

void MeterBallistics::moveOn (float peakDb, bool measured, bool clips, double now)
{
    // The first call has no earlier time to measure from, and a clock that steps back counts as no
    // time passed.
    const auto elapsed = started ? (float) juce::jmax (0.0, now - lastTime) : 0.0f;
    started = true;
    lastTime = now;

    // From 0 dB, 0.05 s without a higher peak lowers the bar by 1.2 dB.
    reading.levelDb = juce::jmax (peakDb, reading.levelDb - fallDbPerSecond * elapsed);

    // An equal peak renews the hold time too, so a steady tone keeps the mark in place.
    if (measured && peakDb >= reading.holdDb)
    {
        reading.holdDb = peakDb;
        holdTime = now;
    }
    else if (now - holdTime > holdSeconds)
    {
        reading.holdDb = juce::jmax (reading.levelDb, reading.holdDb - holdFallDbPerSecond * elapsed);
    }

    if (clips)
    {
        reading.clipped = true;
        clipTime = now;
    }
    else if (reading.clipped && now - clipTime >= clipSeconds)
    {
        reading.clipped = false;
    }

    // Far below the scale the exact figure no longer matters, and settling there lets an idle
    // meter stop changing (and stop being repainted).
    if (reading.levelDb < -200.0f)
        reading.levelDb = silenceDb;

    if (reading.holdDb < -200.0f)
        reading.holdDb = silenceDb;
}

void MeterBallistics::clear()
{
    *this = {};
}

void MeterBallistics::clearClip()
{
    reading.clipped = false;
}
