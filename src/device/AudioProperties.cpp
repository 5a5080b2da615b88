/*
 * Typed reads and writes of audio object properties, all handed to the service that
 * Platform::audioObjects() returns at the time of the call. The named functions only fix the value
 * type of two templates, and that type sets the number of bytes passed, so a property has to be
 * accessed through the function that matches its width.
 */
#include "device/AudioProperties.h"

#include "platform/Platform.h"

namespace
{
    template <typename Value>
    Value getProperty (AudioObjectID object, const AudioObjectPropertyAddress& address, OSStatus* status)
    {
        Value value {};
        auto size = (uint32_t) sizeof (Value);
        const auto result = Platform::audioObjects().getPropertyData (object, address, size, &value);

        // The value is cleared again in case the failed call wrote part of it. A caller that must
        // tell a real 0 from a failure needs status.
        if (result != kAudioHardwareNoError)
            value = {};

        if (status != nullptr)
            *status = result;

        return value;
    }

    template <typename Value>
    void setProperty (AudioObjectID object, const AudioObjectPropertyAddress& address, Value value)
    {
        Platform::audioObjects().setPropertyData (object, address, sizeof (Value), &value);
    }
}

float getFloat32Property (AudioObjectID object, AudioObjectPropertyAddress address, OSStatus* status)      { return getProperty<float> (object, address, status); }
uint32_t getUInt32Property (AudioObjectID object, AudioObjectPropertyAddress address, OSStatus* status)    { return getProperty<uint32_t> (object, address, status); }
double getFloat64Property (AudioObjectID object, AudioObjectPropertyAddress address, OSStatus* status)     { return getProperty<double> (object, address, status); }

void setFloat32Property (AudioObjectID object, AudioObjectPropertyAddress address, float value)        { setProperty (object, address, value); }
void setUInt32Property (AudioObjectID object, AudioObjectPropertyAddress address, uint32_t value)      { setProperty (object, address, value); }
void setFloat64Property (AudioObjectID object, AudioObjectPropertyAddress address, double value)       { setProperty (object, address, value); }
