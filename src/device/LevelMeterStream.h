#pragma once

#include "platform/LevelMeters.h"

/** The microphone's level meters, open while the panel shows them: opening starts the
    measuring streams of the microphone found (gInAudioObjectID and gOutAudioObjectID; false when
    it cannot be measured), closing stops them, and the
    peaks are taken since the previous take. Call on the message thread. */
bool hw_openLevelMeters();
void hw_closeLevelMeters();
MeterPeaks hw_takeLevelPeaks();
