#pragma once

#include "platform/MicrophoneStatus.h"
#include "platform/Presence.h"

#include <memory>

/** Presence over udev: the arrival and removal of USB devices with the registered vendor and
    product, as a udev monitor on the USB subsystem hears them. A device arrives only once its
    sound card is there and its control device can be opened, however long after the USB device
    that takes (the sound subsystem is watched too, and a card that is there but cannot be
    opened yet is tried again every quarter second), so that the panel finds the card as soon
    as it hears of the device. "VendorID", "ProductID" and
    "Product" come from the event's own properties (ID_VENDOR_ID, ID_MODEL_ID and ID_MODEL_ENC,
    or the kernel's PRODUCT), since a removed device's sysfs attributes are already gone. An
    arrival also carries "SerialNumber" (empty for a device without one) and "Identity", the
    microphone's identity among those of its kind attached (see UsbDevicePlaces); a removal
    carries the very properties its arrival had.

    Devices attached at registration are reported as arrivals once the message loop runs, so
    start-up and hot-plug take the same path. Every report reaches its callback on the message
    thread; none comes after this object is gone. Without udev nothing is ever reported. What
    it sees of a device it waits with (see currentStatus) is told as it changes.
    Register on the message thread. */
class UdevPresence final : public Presence
{
public:
    UdevPresence();
    ~UdevPresence() override;

    void registerDeviceCallbacks (int32_t vendorId, int32_t productId,
                                  PresenceCallback matching, PresenceCallback removal, void* context) override;
    void registerStatusCallback (void (*changed) (void* context), void* context) override;

    /** What it sees of the registered devices, without waiting: a device waiting for a card
        that is there but refuses this user is noAccess, one waiting for any other reason is
        waitingForSoundCard; with none waiting, ready once one was reported and notConnected
        before. Any thread. */
    MicrophoneStatus currentStatus() const;

    struct Shared;

private:
    class Monitor;

    std::shared_ptr<Shared> shared;
    std::unique_ptr<Monitor> monitor;

    JUCE_DECLARE_NON_COPYABLE (UdevPresence)
};
