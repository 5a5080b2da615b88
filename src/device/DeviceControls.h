#pragma once

#include "platform/AudioObjects.h"

#include <cstdint>
#include <optional>

/** The device's controls as the panel thinks of them: a side's volume per channel, a side's
    mute, play-through and the sample rate. They act on the audio objects found for the device
    (gInAudioObjectID, gOutAudioObjectID), through the installed audio service; with a side not
    found, writes go nowhere and reads read as off, 0 dB or no rate.

    Reads give the off or zero value when they fail. Writes are fire-and-forget: what the device
    made of them comes back with its next property-change event.
*/
namespace DeviceControls
{
    enum class Side
    {
        input,
        output
    };

    /** The whole side rather than one of its channels. */
    inline constexpr uint32_t masterChannel = 0;

    /** The volume of a channel (1 left, 2 right, masterChannel for the whole side), in dB. The
        reads below say in status, when given, whether the device answered. */
    float volumeDb (Side, uint32_t channel, OSStatus* status = nullptr);
    void setVolumeDb (Side, uint32_t channel, float decibels);

    /** Whether the side's volume is one value for both channels, so that left and right cannot
        differ: a device whose volume control has its master channel alone. */
    bool volumeSharedByChannels (Side);

    bool isMuted (Side, OSStatus* status = nullptr);
    void setMuted (Side, bool muted);

    /** Whether the input is played back on the output. */
    bool isPlayThroughOn (OSStatus* status = nullptr);
    void setPlayThrough (bool on);

    /** The side's nominal sample rate in Hz; empty when it cannot be read. */
    std::optional<double> nominalRate (Side);

    /** Whether the audio objects of both sides are known. */
    bool bothSidesFound();

    /** While it lives, the reads and writes above made on this thread go to these audio objects
        instead of the shown microphone's: for another microphone attached, which the panel
        does not show. Only this thread's calls are turned; the property listeners' are not. */
    class ScopedMicrophone
    {
    public:
        ScopedMicrophone (AudioObjectID input, AudioObjectID output);
        ~ScopedMicrophone();

    private:
        AudioObjectID previousInput, previousOutput;
        bool previouslyTurned;
    };
}
