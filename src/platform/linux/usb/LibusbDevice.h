#pragma once

#include "platform/UsbBus.h"

struct libusb_device;
class LibusbSession;

/** The step from a service to its device interface over libusb. The interface opens the device
    with libusb and sends control requests on the default pipe; a class request to an interface
    that a kernel driver holds goes through that driver's mixer control instead, and the kernel
    driver is never detached. */
class LibusbPlugIn final : public UsbPlugIn
{
public:
    /** Takes over one reference to the device. */
    LibusbPlugIn (std::shared_ptr<LibusbSession> session, libusb_device* device);
    ~LibusbPlugIn() override;

    IOReturn queryDeviceInterface (std::unique_ptr<UsbDeviceInterface>& device) override;

private:
    std::shared_ptr<LibusbSession> session;
    libusb_device* const device;
};
