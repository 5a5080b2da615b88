#pragma once

#include "platform/UsbBus.h"

#include <juce_core/juce_core.h>

/** What sysfs tells of the kernel drivers bound to a USB device's interfaces, without opening
    the device. device is the device's sysfs folder ("/sys/bus/usb/devices/1-2"). */
namespace SysfsDriverLinks
{
    /** Whether a kernel driver is bound to the interface of the active configuration. */
    bool driverHolds (const juce::File& device, int interfaceNumber);

    /** Whether a kernel driver holds the device's audio control interface, whose units the
        class requests address. */
    bool driverHoldsAudioControl (const juce::File& device);

    /** The name of the kernel driver that holds the audio control interface ("snd-usb-audio");
        empty while none does. */
    juce::String audioControlDriver (const juce::File& device);

    /** Whether a request is a class request addressed to an interface. */
    bool isClassRequestToInterface (const UsbDeviceRequest& request);
}
