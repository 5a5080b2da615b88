#pragma once

#include "device/MicrophoneSnapshot.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** A microphone by the name the user sees and the identity the system knows it by. */
struct NamedMicrophone
{
    juce::String name;
    juce::String identity;
};

/** Everything `kestrola --status` reports: the shown microphone, its controls, the monitoring
    level as the knob shows it, and the other microphones attached. */
struct StateReport
{
    NamedMicrophone shown;
    MicrophoneSnapshot controls;
    /** The knob's level (0 is off, else up to 5632); empty when it cannot be known: the device
        does not tell its monitoring level, and without the panel only play-through is read. */
    std::optional<int> monitoringLevel;
    /** Why the level is not known, where there is more to say than that the device does not
        tell it; said in place of the level. */
    juce::String monitoringUnknownBecause;
    std::vector<NamedMicrophone> others;

    /** A few lines to read, one control a line. */
    juce::String text() const;

    /** One JSON object on one line, its keys the names --set takes: "microphone" (name,
        identity), "input-gain" and "output-level" ([left, right] in dB), "input-mute" and
        "output-mute" (true/false), "monitoring" ("off", 0 to 100, or null when unknown),
        "play-through", "rate" (Hz, or null) and "other-microphones". */
    juce::String json() const;
};
