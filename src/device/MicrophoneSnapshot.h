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
    /** False when a gain, a level or a mute could not be read (the card went, or access to it
        was withdrawn): the figures above are then no reading of the device. A card without a
        play-through control reads it as off. */
    bool readable = true;
    /** The side's common rate in Hz; empty when it cannot be read or the sides differ. */
    std::optional<double> rate;
};

/** Reads the shown microphone's controls through the installed audio service. Call while the
    audio objects of both sides are known. */
MicrophoneSnapshot readMicrophoneSnapshot();
