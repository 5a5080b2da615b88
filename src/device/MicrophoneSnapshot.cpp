#include "device/MicrophoneSnapshot.h"

#include "device/DeviceControls.h"

#include <algorithm>
#include <iterator>

MicrophoneSnapshot readMicrophoneSnapshot()
{
    using DeviceControls::Side;
    MicrophoneSnapshot snapshot;
    OSStatus statuses[7] {};

    for (uint32_t channel = 1; channel <= 2; ++channel)
    {
        snapshot.inputGainDb[channel - 1] = DeviceControls::volumeDb (Side::input, channel, &statuses[channel - 1]);
        snapshot.outputLevelDb[channel - 1] = DeviceControls::volumeDb (Side::output, channel, &statuses[channel + 1]);
    }

    snapshot.inputMuted = DeviceControls::isMuted (Side::input, &statuses[4]);
    snapshot.outputMuted = DeviceControls::isMuted (Side::output, &statuses[5]);
    snapshot.playThrough = DeviceControls::isPlayThroughOn (&statuses[6]);

    // A read that failed gives 0 dB or off, which must not pass for the device's value.
    const auto failed = [] (OSStatus status) { return status != kAudioHardwareNoError; };
    snapshot.readable = std::none_of (std::begin (statuses), std::end (statuses) - 1, failed)
                        && (statuses[6] == kAudioHardwareNoError || statuses[6] == kAudioHardwareUnknownPropertyError);
    snapshot.inputGainShared = DeviceControls::volumeSharedByChannels (Side::input);
    snapshot.outputLevelShared = DeviceControls::volumeSharedByChannels (Side::output);

    const auto in = DeviceControls::nominalRate (Side::input);
    const auto out = DeviceControls::nominalRate (Side::output);

    if (in.has_value() && in == out)
        snapshot.rate = in;

    return snapshot;
}
