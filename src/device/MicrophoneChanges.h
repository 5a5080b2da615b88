#pragma once

#include <array>
#include <optional>

/** Changes to the shown microphone's controls, each one given or left as it is. Values are
    those the device takes: dB per channel (left, right), the monitoring knob's level (0 for
    off, else up to 5632) and a rate in Hz. */
struct MicrophoneChanges
{
    std::optional<std::array<float, 2>> inputGainDb;
    std::optional<std::array<float, 2>> outputLevelDb;
    std::optional<bool> inputMuted;
    std::optional<bool> outputMuted;
    std::optional<int> monitoringLevel;
    std::optional<double> rate;
};

/** Writes the changes straight to the device, as the panel's controls would, for a program
    without a panel: play-through follows the monitoring level, which goes over the USB channel.
    False when the rate or the monitoring level did not reach the device. Message thread. */
bool writeChangesToDevice (const MicrophoneChanges& changes);
