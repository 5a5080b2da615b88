#pragma once

#include "device/MicrophoneChanges.h"
#include "device/MicrophoneSnapshot.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** The changes that NAME=VALUE settings make to a microphone in the state given, taken in order
    (a later setting of a name wins; "toggle" turns what the settings before it left), or the
    message that says which setting the device cannot take. Nothing is written here: a request
    with one bad setting changes nothing at all. */
struct RequestPlan
{
    MicrophoneChanges changes;
    juce::String error;

    /** Right settings that this microphone cannot take, each with the message that says why, in
        the order given: a left and a right level that differ on a side whose volume is one value
        for both. They are left out of the changes; the others are made. */
    std::vector<std::pair<juce::String, juce::String>> notTaken;

    bool isValid() const noexcept   { return error.isEmpty(); }
};

RequestPlan planRequest (const std::vector<std::pair<juce::String, juce::String>>& settings, const MicrophoneSnapshot& now);

/** The settings a request can make, in the order --help gives them. */
juce::StringArray requestSettingNames();
