#pragma once

#include "platform/UsbBus.h"
#include "platform/linux/usb/LibusbOptions.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

class LibusbSession;

/** The USB service over libusb-1.0. Matching devices are those attached at start and those
    libusb's hot-plug events report later; notifications reach their callbacks on the message
    thread. libusb's events are handled on a thread of this object's own. When libusb cannot be
    started the bus is there but reports no device and openMasterPort fails with the reason. */
class LibusbUsbBus final : public UsbBus
{
public:
    LibusbUsbBus();
    explicit LibusbUsbBus (LibusbOptions options);
    ~LibusbUsbBus() override;

    IOReturn openMasterPort() override;
    void releaseMasterPort() override;
    std::shared_ptr<UsbIterator> addMatchingNotification (UsbNotification kind, int32_t vendorId, int32_t productId,
                                                          UsbNotificationCallback callback, void* refCon) override;
    IOReturn createPlugIn (UsbService service, std::unique_ptr<UsbPlugIn>& plugIn) override;
    IOReturn releaseService (UsbService service) override;

private:
    void handleEvents();

    std::shared_ptr<LibusbSession> session;
    IOReturn startStatus = kIOReturnSuccess;
    int hotplugHandle = 0;
    bool watchingHotplug = false;
    std::atomic<bool> stopping { false };
    std::thread eventThread;

    JUCE_DECLARE_NON_COPYABLE (LibusbUsbBus)
};
