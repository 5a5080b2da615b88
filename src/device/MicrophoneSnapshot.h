#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The shown microphone's controls as the device reports them now, for a report of its state. */
struct MicrophoneSnapshot
{
    float inputGainDb[2] {};
    bool inputMuted = false;
    float outputLevelDb[2] {};
    bool outputMuted = false;
    bool playThrough = false;
    /** The side's volume is one value for both channels (see DeviceControls::volumeSharedByChannels). */
    bool inputGainShared = false;
    bool outputLevelShared = false;
    /** The side's common rate in Hz; empty when it cannot be read or the sides differ. */
    std::optional<double> rate;
};

/** Reads the shown microphone's controls through the installed audio service. Call while the
    audio objects of both sides are known. */
MicrophoneSnapshot readMicrophoneSnapshot();
