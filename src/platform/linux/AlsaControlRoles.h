#pragma once

#include "platform/linux/UsbMixerInfo.h"

#include <map>

/** What a card's mixer controls do for the panel. */
enum class AlsaControlRole
{
    captureVolume,   ///< the microphone's gain
    captureSwitch,   ///< the microphone's capture on/off (off = input muted)
    playbackVolume,  ///< the output level
    playbackSwitch,  ///< the output on/off (off = output muted)
    monitorSwitch,   ///< the play-through path from the microphone to the output
    captureSource    ///< the capture source selection
};

/** Chooses the card's control for each role from the names of its mixer controls (index 0).

    The usb-audio driver names a feature unit's controls after the terminal the path starts at
    ("Mic" for a microphone, "PCM" for USB streaming), then " Capture" when the path ends in USB
    streaming and " Playback" otherwise, then " Volume" or " Switch". Each role has a list of
    such names, most likely first. A device may give a unit its own name in a string descriptor;
    then a capture control is still recognised by its ending when only one control has it, and a
    switch is found next to its volume on the same unit in the driver's `usbmixer` list. A role
    without a control is missing from the result. */
std::map<AlsaControlRole, juce::String> chooseAlsaControls (const juce::StringArray& controlNames, const UsbMixerInfo* mixer);
