#pragma once

#include "platform/UsbBus.h"
#include "platform/linux/UsbDevicePlaces.h"

#include <memory>

class LibusbSession;

/** The step from a service to the interface of a USB device that libusb cannot list, known from
    sysfs alone: libusb reads a device's descriptors from sysfs or from its node, and skips one
    it can read from neither. Such a device is reached through its kernel driver only: while the
    usb-audio driver holds its audio control interface, opening it opens nothing and a class
    request to that interface goes through the driver's mixer control, as for a device libusb
    lists; otherwise it cannot be opened. Its identifiers, release number and active
    configuration are the ones sysfs shows. */
class SysfsOnlyPlugIn final : public UsbPlugIn
{
public:
    SysfsOnlyPlugIn (std::shared_ptr<LibusbSession> session, SysfsUsbDevice device);

    IOReturn queryDeviceInterface (std::unique_ptr<UsbDeviceInterface>& device) override;

private:
    std::shared_ptr<LibusbSession> session;
    const SysfsUsbDevice device;
};
