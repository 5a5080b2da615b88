#include "device/MicrophoneSnapshot.h"

#include "device/DeviceControls.h"

MicrophoneSnapshot readMicrophoneSnapshot()
{
    using DeviceControls::Side;
    MicrophoneSnapshot snapshot;

    for (uint32_t channel = 1; channel <= 2; ++channel)
    {
        snapshot.inputGainDb[channel - 1] = DeviceControls::volumeDb (Side::input, channel);
        snapshot.outputLevelDb[channel - 1] = DeviceControls::volumeDb (Side::output, channel);
    }

    snapshot.inputMuted = DeviceControls::isMuted (Side::input);
    snapshot.outputMuted = DeviceControls::isMuted (Side::output);
    snapshot.playThrough = DeviceControls::isPlayThroughOn();
    snapshot.inputGainShared = DeviceControls::volumeSharedByChannels (Side::input);
    snapshot.outputLevelShared = DeviceControls::volumeSharedByChannels (Side::output);

    const auto in = DeviceControls::nominalRate (Side::input);
    const auto out = DeviceControls::nominalRate (Side::output);

    if (in.has_value() && in == out)
        snapshot.rate = in;

    return snapshot;
}
