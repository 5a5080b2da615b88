#pragma once

#include "platform/AudioObjects.h"
#include "platform/linux/AlsaControlRoles.h"
#include "platform/linux/AlsaOwners.h"
#include "platform/linux/PipeWireRate.h"

#include <alsa/asoundlib.h>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

/** What a USB card's device tells of itself (empty for a card of another bus). */
struct AlsaUsbDevice
{
    juce::String product;
    juce::String manufacturer;
    juce::File descriptors;   ///< its descriptors as sysfs gives them, readable by everyone
    juce::String identity;    ///< the microphone's identity (see microphoneIdentity)
};

/** The control a card gave a role, and what settled it. */
struct AlsaControlChoice
{
    AlsaControlName control;
    AlsaControlSource source = AlsaControlSource::names;
};

/** What a card made of its controls for the panel's parts. */
struct AlsaCardControls
{
    std::map<AlsaControlRole, AlsaControlChoice> choices;   ///< a role without a control that can play it is missing
    AlsaRoleBasis basis;                                    ///< what the roles could be settled from
    std::vector<AlsaControlName> names;                     ///< every mixer control of the card, as ALSA lists them

    /** Whether each of the panel's faders and mutes has its control (see alsaFaderAndMuteRoles). */
    bool fadersAndMutesFound() const
    {
        return std::all_of (std::begin (alsaFaderAndMuteRoles), std::end (alsaFaderAndMuteRoles),
                            [this] (AlsaControlRole role) { return choices.count (role) > 0; });
    }
};

/** One ALSA card as an audio device object with an input and an output side.

    - Input volume elements 1 and 2: the capture volume's channels; output volume elements 1 and
      2: the playback volume's channels, element 0 all of them (reading it gives the loudest).
      Decibels go through the control's dB scale and land on its nearest step; scalars are the
      control's range normalised. Values beyond the range are clamped.
    - Microphone identity: that of its USB device, as that device's identity was when the card
      was opened; a card of another bus has none.
    - Mute: the side's switch is off on every channel. Play-through: the monitor path's switch
      is on. Data source: the item of the capture source selection.
    - Stream configuration: one buffer per PCM device of the card in that direction.
    - Nominal rate: the rate the direction streams at now (either direction for the wildcard and
      global scopes), else the rate the sound server would open it with, else an error. Setting
      it, or the physical format, asks the sound server for that rate; without one it fails.

    Not thread-safe: the owner serialises calls, except that the event handle belongs to the
    thread that reads events. */
class AlsaCard
{
public:
    /** Opens card index ("hw:index") with its /proc/asound folder; null when it cannot be opened.
        The device's UID is "hw:CARD=" and the card's id; its name and manufacturer are the USB
        device's product and manufacturer strings, or for another card the card's name and no
        manufacturer. The controls' roles come from the USB device's descriptors and the card's
        `usbmixer` list, else from their names (see chooseAlsaControls). */
    static std::unique_ptr<AlsaCard> open (int index, const juce::File& procFolder, const AlsaUsbDevice& usb,
                                           PipeWireRate& soundServer);
    ~AlsaCard();

    int getIndex() const    { return index; }

    /** The control that plays each role, with what settled it, and what the roles could be
        settled from. */
    const AlsaCardControls& getControls() const   { return controlsFound; }

    /** False once the card is gone (its control device no longer answers). */
    bool isAlive();

    OSStatus getProperty (const AudioObjectPropertyAddress& address, std::vector<uint8_t>& value);
    OSStatus getString (const AudioObjectPropertyAddress& address, juce::String& value) const;
    OSStatus setProperty (const AudioObjectPropertyAddress& address, uint32_t size, const void* data);

    /** The addresses that a change of this control stands for; empty for a control of no role. */
    std::vector<AudioObjectPropertyAddress> addressesChangedBy (const snd_ctl_elem_id_t* id) const;

    /** Reads the control's range and dB scale again, after the driver said they changed; the
        addresses it stands for, as for a change of its value. */
    std::vector<AudioObjectPropertyAddress> describeAgain (const snd_ctl_elem_id_t* id);

    /** A second handle to the card, subscribed to its control events, non-blocking. */
    snd_ctl_t* getEventHandle() const   { return events.get(); }

    struct Control;

private:
    AlsaCard (int index, juce::File procFolder, PipeWireRate& soundServer);

    const Control* controlFor (AlsaControlRole role) const;
    OSStatus readChannels (const Control& control, std::vector<long>& values);
    OSStatus writeChannels (const Control& control, const std::vector<long>& values);
    OSStatus getVolume (const AudioObjectPropertyAddress& address, std::vector<uint8_t>& value);
    OSStatus setVolume (const AudioObjectPropertyAddress& address, float value);
    OSStatus getRate (uint32_t scope, double& hz);
    int countPcmDevices (bool capture) const;

    const int index;
    const juce::File procFolder;
    juce::String uid, name, manufacturer, identity;
    PipeWireRate& soundServer;
    AlsaOwners::Ctl control;
    AlsaOwners::Ctl events;
    std::map<AlsaControlRole, std::unique_ptr<Control>> controls;
    AlsaCardControls controlsFound;

    JUCE_DECLARE_NON_COPYABLE (AlsaCard)
};
