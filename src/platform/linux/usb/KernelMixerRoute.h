#pragma once

#include "platform/UsbBus.h"

#include <juce_core/juce_core.h>

#include <functional>

/** Where the usb-audio driver's cards are described and how their controls are opened. */
struct KernelMixerSettings
{
    /** The folder with the driver's card files: cardN/usbbus ("BBB/DDD") and cardN/usbmixer. */
    juce::File asoundFolder { "/proc/asound" };

    /** The alsa-lib name of card N's control device. */
    std::function<juce::String (int card)> controlDeviceForCard = [] (int card) { return "hw:" + juce::String (card); };
};

/** A USB device as the route needs to know it. */
struct KernelMixerDevice
{
    int busNumber = 0;
    int deviceAddress = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

/** Delivers a feature-unit SET_CUR addressed to an interface that the kernel's usb-audio driver
    holds: the request cannot go through the USB file system then, but writing the driver's mixer
    control for the unit makes the kernel send the same SET_CUR to the same unit and channel. */
namespace KernelMixerRoute
{
    /** Sends the request; unsupported when it is not a SET_CUR of 1 or 2 bytes to a unit and
        channel the driver has a control for, notFound without the device's card, otherwise the
        outcome of writing the control. */
    IOReturn send (const KernelMixerSettings& settings, const KernelMixerDevice& device, const UsbDeviceRequest& request);
}
