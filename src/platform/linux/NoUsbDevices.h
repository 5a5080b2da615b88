#pragma once

#include "platform/UsbBus.h"

/** A USB service that reaches the bus but never finds a device: the Linux backend's USB channel
    until it has a real one. The panel then runs without the monitoring level over USB. */
class NoUsbDevices final : public UsbBus
{
public:
    IOReturn openMasterPort() override    { return kIOReturnSuccess; }
    void releaseMasterPort() override     {}

    std::shared_ptr<UsbIterator> addMatchingNotification (UsbNotification, int32_t, int32_t, UsbNotificationCallback, void*) override
    {
        return std::make_shared<UsbIterator>();
    }

    IOReturn createPlugIn (UsbService, std::unique_ptr<UsbPlugIn>&) override   { return kIOReturnNoDevice; }
    IOReturn releaseService (UsbService) override                               { return kIOReturnNoDevice; }
};
