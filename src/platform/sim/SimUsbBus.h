#pragma once

#include "platform/sim/SimCore.h"

/** The simulated USB service with the microphone's endpoint on it. */
class SimUsbBus final : public UsbBus
{
public:
    explicit SimUsbBus (std::shared_ptr<SimCore> core);

    IOReturn openMasterPort() override;
    void releaseMasterPort() override;
    std::shared_ptr<UsbIterator> addMatchingNotification (UsbNotification kind, int32_t vendorId, int32_t productId,
                                                          UsbNotificationCallback callback, void* refCon) override;
    IOReturn createPlugIn (UsbService service, std::unique_ptr<UsbPlugIn>& plugIn) override;
    IOReturn releaseService (UsbService service) override;
    std::string getServiceIdentity (UsbService service) override;

    /** Tells the registration of this kind about the service, on the message thread. */
    static void report (const std::shared_ptr<SimCore>& core, UsbNotification kind, UsbService service);

private:
    std::shared_ptr<SimCore> core;
};
