#pragma once

#include "platform/LevelMeters.h"

#include <functional>

/** The microphone's level meters, open while the panel shows them: opening starts the
    measuring streams of the microphone found (gInAudioObjectID and gOutAudioObjectID; false when
    it cannot be measured), closing stops them, and the
    peaks are taken since the previous take. Call on the message thread. */
bool hw_openLevelMeters();
void hw_closeLevelMeters();
MeterPeaks hw_takeLevelPeaks();

/** While the meters rest: wakes the caller, once, from any thread, when they measure a peak
    above floorMagnitude or stop measuring; an empty wake cancels. False when the backend's
    meters cannot tell, and they must be looked at instead. */
bool hw_wakeLevelMetersOnSignal (float floorMagnitude, std::function<void()> wake);
