#pragma once

#include "platform/UsbBus.h"
#include "platform/linux/usb/LibusbOptions.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <thread>

class DriverBindingWatch;
class LibusbSession;

/** The USB service over libusb-1.0. Matching devices are those attached at start and those
    libusb's hot-plug events report later; notifications reach their callbacks on the message
    thread. libusb's events are handled on a thread of this object's own. When libusb cannot be
    started the bus is there but reports no device and openMasterPort fails with the reason.

    A device whose way changes (a kernel driver binds to or unbinds from it, its sound card comes
    or goes) is announced again as a first match, so that the channel opens it anew and takes the
    driver's route or libusb's, whichever now holds. */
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
    std::string getServiceIdentity (UsbService service) override;

private:
    void handleEvents();

    std::shared_ptr<LibusbSession> session;
    IOReturn startStatus = kIOReturnSuccess;
    int hotplugHandle = 0;
    bool watchingHotplug = false;
    std::atomic<bool> stopping { false };
    std::thread eventThread;
    std::unique_ptr<DriverBindingWatch> bindings;

    JUCE_DECLARE_NON_COPYABLE (LibusbUsbBus)
};
