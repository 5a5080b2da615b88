#pragma once

#include "platform/UsbBus.h"

#include <juce_core/juce_core.h>

/** Presence of the device as an input device of the system: arrivals and removals, each with the
    device's properties "VendorID" and "ProductID" (whole numbers) and "Product" (text), any of
    which may be missing.

    The service does not filter by those properties: a callback must check them itself. */
using PresenceCallback = void (*) (void* context, IOReturn result, void* sender, const juce::NamedValueSet& deviceProperties);

class Presence
{
public:
    virtual ~Presence() = default;

    /** Reports arrivals to matching and removals to removal, on the message thread. Devices
        present now are reported as arrivals once the message loop runs. Registering the same
        callbacks and context again replaces the earlier registration. */
    virtual void registerDeviceCallbacks (int32_t vendorId, int32_t productId,
                                          PresenceCallback matching, PresenceCallback removal, void* context) = 0;

    /** Told, on the message thread, whenever what the service sees of a matching device that it
        has not reported yet changes (one came without its sound card, its card came but may not
        be opened, ...): see PlatformBackend::microphoneStatus. A service that reports every
        device at once never calls it. Registering again replaces the earlier one. */
    virtual void registerStatusCallback (void (*changed) (void* context), void* context)   { (void) changed; (void) context; }
};
