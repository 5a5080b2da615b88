/*
 * Turns each control call into one property read or write, pairing an object from objectOf with an
 * address that names the selector, scope and element. The object is chosen anew on each call: the
 * calling thread's own pair while a ScopedMicrophone lives, otherwise the shared ids. No value is
 * cached here, so a read asks the audio service each time.
 */
#include "device/DeviceControls.h"

#include "device/AudioProperties.h"
#include "device/RegisterDeviceCallBacks.h"

namespace DeviceControls
{
    namespace
    {
        // The objects this thread's calls go to instead of the shown microphone's (ScopedMicrophone).
        thread_local bool turned = false;
        thread_local AudioObjectID turnedInput = 0, turnedOutput = 0;

        AudioObjectID objectOf (Side side)
        {
            // A turned thread gets its own id even when that is 0. Falling back to the shared id
            // would send a write meant for another microphone to the shown one.
            if (turned)
                return side == Side::input ? turnedInput : turnedOutput;

            return side == Side::input ? gInAudioObjectID.load() : gOutAudioObjectID.load();
        }

        // The element carries the channel: the volume calls pass 0, 1 or 2, while mute and the
        // shared-volume query keep the default and address the whole side.
        AudioObjectPropertyAddress addressOf (Side side, uint32_t selector, uint32_t element = kAudioObjectPropertyElementMaster)
        {
            return { selector, side == Side::input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, element };
        }

        // Play-through belongs to the input: it is the input that gets played back.
        constexpr AudioObjectPropertyAddress playThrough { kAudioDevicePropertyPlayThru, kAudioObjectPropertyScopeInput, kAudioObjectPropertyElementMaster };

        // Both sides run at one rate, so the rate is asked of either side as a whole.
        constexpr AudioObjectPropertyAddress rate { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementMaster };
    }

    float volumeDb (Side side, uint32_t channel, OSStatus* status)
    {
        return getFloat32Property (objectOf (side), addressOf (side, kAudioDevicePropertyVolumeDecibels, channel), status);
    }

    void setVolumeDb (Side side, uint32_t channel, float decibels)
    {
        setFloat32Property (objectOf (side), addressOf (side, kAudioDevicePropertyVolumeDecibels, channel), decibels);
    }

    bool volumeSharedByChannels (Side side)
    {
        OSStatus status = kAudioHardwareNoError;
        const auto shared = getUInt32Property (objectOf (side), addressOf (side, kAudioDevicePropertyVolumeSharedByChannels), &status);
        return status == kAudioHardwareNoError && shared != 0;
    }

    bool isMuted (Side side, OSStatus* status)
    {
        return getUInt32Property (objectOf (side), addressOf (side, kAudioDevicePropertyMute), status) != 0;
    }

    void setMuted (Side side, bool muted)
    {
        setUInt32Property (objectOf (side), addressOf (side, kAudioDevicePropertyMute), muted ? 1 : 0);
    }

    bool isPlayThroughOn (OSStatus* status)
    {
        return getUInt32Property (objectOf (Side::input), playThrough, status) != 0;
    }

    void setPlayThrough (bool on)
    {
        setUInt32Property (objectOf (Side::input), playThrough, on ? 1 : 0);
    }

    std::optional<double> nominalRate (Side side)
    {
        OSStatus status = kAudioHardwareNoError;
        const auto value = getFloat64Property (objectOf (side), rate, &status);

        // A failed read also yields 0, so the status, not the value, decides whether there is a
        // rate.
        if (status != kAudioHardwareNoError)
            return std::nullopt;

        return value;
    }

    bool bothSidesFound()
    {
        return objectOf (Side::input) != 0 && objectOf (Side::output) != 0;
    }

    // The old state is saved before the body overwrites it, so scopes nest: with (5, 6) outside
    // and (7, 8) inside, calls go to 7 and 8, then to 5 and 6 again once the inner one ends.
    ScopedMicrophone::ScopedMicrophone (AudioObjectID input, AudioObjectID output)
        : previousInput (turnedInput), previousOutput (turnedOutput), previouslyTurned (turned)
    {
        turned = true;
        turnedInput = input;
        turnedOutput = output;
    }

    // Must run on the constructing thread, innermost scope first, because it restores thread-local
    // state.
    ScopedMicrophone::~ScopedMicrophone()
    {
        turned = previouslyTurned;
        turnedInput = previousInput;
        turnedOutput = previousOutput;
    }
}
