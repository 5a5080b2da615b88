#include "device/MicrophoneSnapshot.h"

#include "device/DeviceControls.h"

MicrophoneSnapshot readMicrophoneSnapshot()
{
    using DeviceControls::Side;
    MicrophoneSnapshot snapshot;

    // A read that failed gives 0 dB or off, which must not pass for the device's value. A card
    // without a play-through control has none to read: that is no failure.
    OSStatus status = kAudioHardwareNoError;
    const auto note = [&snapshot, &status] (bool mayBeMissing = false)
    {
        if (status != kAudioHardwareNoError && ! (mayBeMissing && status == kAudioHardwareUnknownPropertyError))
            snapshot.readable = false;
    };

    for (uint32_t channel = 1; channel <= 2; ++channel)
    {
        snapshot.inputGainDb[channel - 1] = DeviceControls::volumeDb (Side::input, channel, &status);
        note();
        snapshot.outputLevelDb[channel - 1] = DeviceControls::volumeDb (Side::output, channel, &status);
        note();
    }

    snapshot.inputMuted = DeviceControls::isMuted (Side::input, &status);
    note();
    snapshot.outputMuted = DeviceControls::isMuted (Side::output, &status);
    note();
    snapshot.playThrough = DeviceControls::isPlayThroughOn (&status);
    note (true);

    snapshot.inputGainShared = DeviceControls::volumeSharedByChannels (Side::input);
    snapshot.outputLevelShared = DeviceControls::volumeSharedByChannels (Side::output);

    const auto in = DeviceControls::nominalRate (Side::input);
    const auto out = DeviceControls::nominalRate (Side::output);

    if (in.has_value() && in == out)
        snapshot.rate = in;

    return snapshot;
}
