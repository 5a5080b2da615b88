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

/** The parts of a change that did not reach the device. The gains and mutes are written without
    an answer (what the device made of them comes back with its events), so only these can fail. */
struct ChangesNotTaken
{
    bool monitoringLevel = false;
    bool rate = false;
};

/** Writes the changes straight to the device, as the panel's controls would, for a program
    without a panel: play-through follows the monitoring level, which goes over the USB channel.
    Says which of the rate and the monitoring level did not reach the device. Message thread. */
ChangesNotTaken writeChangesToDevice (const MicrophoneChanges& changes);
