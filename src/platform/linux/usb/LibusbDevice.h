#pragma once

#include "platform/UsbBus.h"

struct libusb_device;
class LibusbSession;

/** The step from a service to its device interface over libusb. While a kernel driver holds the
    device's audio control interface (as sysfs tells), opening the device opens nothing and a
    class request to that interface goes through the driver's mixer control: no access to the
    device's node is needed. Otherwise the interface opens the device with libusb and sends
    control requests on the default pipe. The kernel driver is never detached. */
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
