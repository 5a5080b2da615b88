#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** One control of a unit as the kernel's usb-audio driver lists it in a card's `usbmixer` file
    under /proc/asound. Levels are in the device's own units (1/256 dB for volumes); dB levels
    are in 1/100 dB. */
struct UsbMixerControl
{
    int unit = 0;              ///< the USB audio unit the control belongs to
    juce::String name;         ///< the ALSA control's name, e.g. "Mic Capture Volume"
    int index = 0;             ///< the ALSA control's index
    int selector = 0;          ///< the unit's control selector (1 mute, 2 volume for a feature unit)
    uint32_t channelMask = 0;  ///< the channels the control covers (0 for the master channel only)
    int channels = 0;
    juce::String valueType;    ///< "BOOLEAN", "INV_BOOLEAN", "S16", ...
    int minimum = 0;
    int maximum = 0;
    int minimumCentiDb = 0;
    int maximumCentiDb = 0;
};

/** What a card's `usbmixer` file says: the USB identifiers and the units' controls in the order
    the driver lists them. */
struct UsbMixerInfo
{
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::vector<UsbMixerControl> controls;

    /** The control with this ALSA name (index 0), if listed. */
    const UsbMixerControl* findByName (const juce::String& controlName) const;

    /** The control of this unit with this selector, if listed. */
    const UsbMixerControl* find (int unit, int selector) const;
};

static constexpr int usbFeatureMuteSelector = 1;
static constexpr int usbFeatureVolumeSelector = 2;

/** Reads the text of a `usbmixer` file; lines it does not know are skipped. Nothing when the
    text has no mixer header. */
std::optional<UsbMixerInfo> parseUsbMixerInfo (const juce::String& text);

/** Reads the `usbmixer` file of a card folder (e.g. /proc/asound/card1); nothing when the card
    is not a USB card or the file cannot be read. */
std::optional<UsbMixerInfo> readUsbMixerInfo (const juce::File& cardFolder);
