/*
 * Passes the panel's meter calls on to the installed backend; the audio object ids are read at
 * opening, so a newly found microphone needs another opening.
 */
#include "device/LevelMeterStream.h"

#include "device/RegisterDeviceCallBacks.h"
#include "platform/Platform.h"

bool hw_openLevelMeters()
{
    return Platform::levelMeters().openMeters (gInAudioObjectID, gOutAudioObjectID);
}

void hw_closeLevelMeters()
{
    Platform::levelMeters().closeMeters();
}

MeterPeaks hw_takeLevelPeaks()
{
    return Platform::levelMeters().takePeaks();
}

bool hw_wakeLevelMetersOnSignal (float floorMagnitude, std::function<void()> wake)
{
    return Platform::levelMeters().wakeOnSignal (floorMagnitude, std::move (wake));
}
