#pragma once

#include "platform/MicrophoneIdentity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct udev;
struct udev_device;

/** A USB device as sysfs shows it. */
struct SysfsUsbDevice
{
    std::string syspath;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    int busNumber = 0;
    int deviceAddress = 0;
    /** Its serial number ("serial", which a device without one does not have) and its port path,
        which is the device's name in sysfs ("1-2.3"). */
    UsbPlace place;
};

/** Where the USB devices udev knows sit, and the identities they give the microphones on them.
    Every service of the Linux backend names a microphone through these, so that a card, a USB
    node and a presence message of one microphone carry the same identity. */
namespace UsbDevicePlaces
{
    /** What sysfs tells of a usb_device; nothing for another kind of device or one without ids. */
    std::optional<SysfsUsbDevice> describe (udev_device* usbDevice);

    /** Every USB device with this vendor and product attached now. */
    std::vector<SysfsUsbDevice> attached (udev* context, uint16_t vendorId, uint16_t productId);

    /** Every USB device attached now, whatever its kind. */
    std::vector<SysfsUsbDevice> attachedAll (udev* context);

    /** The USB device at this bus number and address, while it is attached. */
    std::optional<SysfsUsbDevice> atAddress (udev* context, int busNumber, int deviceAddress);

    /** The device's identity among those of its kind attached now (see microphoneIdentity). */
    juce::String identityOf (udev* context, const SysfsUsbDevice& device);

    /** The same, among these devices attached (of any kind: those of its own are picked out). */
    juce::String identityAmong (const SysfsUsbDevice& device, const std::vector<SysfsUsbDevice>& attached);
}
