#pragma once

#include "platform/linux/UsbAudioTopology.h"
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

/** What the panel calls a role's part of the microphone, for the user ("the input level"). */
juce::String alsaControlRolePart (AlsaControlRole role);

/** The roles of the panel's faders and mutes. A card without a control for each of them is no
    microphone the panel can show: it would show faders and buttons that move nothing. */
inline constexpr AlsaControlRole alsaFaderAndMuteRoles[] { AlsaControlRole::captureVolume, AlsaControlRole::captureSwitch,
                                                           AlsaControlRole::playbackVolume, AlsaControlRole::playbackSwitch };

/** What settled a role's control: the device's descriptors with the driver's `usbmixer` list,
    the driver's list alone (a switch on its volume's unit), or the control's name. */
enum class AlsaControlSource
{
    descriptors,
    mixerList,
    names
};

/** A mixer control as ALSA names it: its name and the index that tells same-named ones apart. */
struct AlsaControlName
{
    juce::String name;
    int index = 0;

    bool operator== (const AlsaControlName& other) const   { return name == other.name && index == other.index; }
    bool operator< (const AlsaControlName& other) const    { return name != other.name ? name < other.name : index < other.index; }
};

/** The feature unit that carries the monitoring: its mute is play-through, its volume the
    monitoring level that the USB channel sends. */
static constexpr int usbMonitorUnit = 13;

/** What a card's roles could be settled from: the driver's `usbmixer` list, when it maps any of
    the card's controls and is of the device the descriptors are, and the device's descriptors.
    The descriptors settle a role only together with the list. */
struct AlsaRoleBasis
{
    bool mixerList = false;
    bool descriptors = false;
};

AlsaRoleBasis alsaRoleBasis (const std::vector<AlsaControlName>& controls, const UsbMixerInfo* mixer, const UsbAudioTopology* topology);

/** Why a role has no control, for the user: what was looked at, given the basis. */
juce::String alsaMissingRoleReason (const AlsaRoleBasis& basis);

/** Chooses the card's control for each role.

    The device's own descriptors settle a role wherever they can, so that a control plays its role
    whatever the usb-audio driver or a quirk of it names it: the units on the path from the
    microphone's input terminal to the USB streaming output terminal give the input gain, mute and
    source selection; the monitoring unit's mute gives play-through; the unit nearest the output
    terminal on the path from the USB streaming input gives the output level and mute. The
    driver's `usbmixer` list maps each unit and control selector to the control it made for it;
    a unit the driver made no control for leaves its role without one. A list that maps none of
    the card's controls, or that is of another device than the descriptors, is no list.

    A role the descriptors cannot settle (no descriptors or `usbmixer` list, as for a card of
    another bus, or no such unit) falls back to the names the driver gives when no string
    descriptor or quirk renames a unit: a list per role, most likely first; a capture control is
    also recognised by its ending when only one control has it, and a switch next to its volume
    on the same unit in the `usbmixer` list; the output's volume by its ending when only one
    control has it and it is not named after the microphone, and its switch by the same name. A role without a control is missing from the result;
    sources, when given, receives what settled each role that has one. */
std::map<AlsaControlRole, AlsaControlName> chooseAlsaControls (const std::vector<AlsaControlName>& controls,
                                                               const UsbMixerInfo* mixer, const UsbAudioTopology* topology,
                                                               std::map<AlsaControlRole, AlsaControlSource>* sources = nullptr);
