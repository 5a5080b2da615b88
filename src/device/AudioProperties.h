#pragma once

#include "platform/AudioObjects.h"

/** One-line access to the properties of the device's audio objects, through the installed
    audio service. The property codes, scopes and elements come with platform/AudioObjects.h.

    Each getter zeroes its value first, so a failed read reads as 0; pass status to learn the
    outcome. Setters are fire-and-forget: their outcome is not reported.
*/
float getFloat32Property (AudioObjectID object, AudioObjectPropertyAddress address, OSStatus* status = nullptr);
uint32_t getUInt32Property (AudioObjectID object, AudioObjectPropertyAddress address, OSStatus* status = nullptr);
double getFloat64Property (AudioObjectID object, AudioObjectPropertyAddress address, OSStatus* status = nullptr);

void setFloat32Property (AudioObjectID object, AudioObjectPropertyAddress address, float value);
void setUInt32Property (AudioObjectID object, AudioObjectPropertyAddress address, uint32_t value);
void setFloat64Property (AudioObjectID object, AudioObjectPropertyAddress address, double value);
