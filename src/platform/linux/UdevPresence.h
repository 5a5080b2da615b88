#pragma once

#include "platform/MicrophoneStatus.h"
#include "platform/Presence.h"

#include <functional>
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

    Given a check of the cards' controls, a device whose card opens arrives only once the check
    finds the card's controls matched: one whose controls are not matched is not reported at
    all, since the panel could only show controls that move nothing, and is looked at again
    whenever the sound cards change (a driver bound anew, with another quirk, say).

    Devices attached at registration are reported as arrivals once the message loop runs, so
    start-up and hot-plug take the same path. Every report reaches its callback on the message
    thread; none comes after this object is gone. Without udev nothing is ever reported. What
    it sees of a device it waits with (see currentStatus) is told as it changes.
    Register on the message thread. */
class UdevPresence final : public Presence
{
public:
    /** What the panel can make of a card's controls, asked once the card opens. */
    enum class CardControls
    {
        matched,      ///< they are the panel's to use
        notMatched,   ///< the card cannot be used: which control plays which part could not be told
        notKnownYet   ///< the card cannot be looked at yet; it is tried again with the waiting ones
    };

    /** Called with the card's index on the service's thread, and on the registering thread
        for the devices attached at registration. */
    using CardControlsCheck = std::function<CardControls (int cardIndex)>;

    /** Without a check every card that opens is taken as matched. */
    explicit UdevPresence (CardControlsCheck check = {});
    ~UdevPresence() override;

    void registerDeviceCallbacks (int32_t vendorId, int32_t productId,
                                  PresenceCallback matching, PresenceCallback removal, void* context) override;
    void registerStatusCallback (void (*changed) (void* context), void* context) override;

    /** What it sees of the registered devices, without waiting: a device waiting for a card
        that is there but refuses this user is noAccess, one waiting for any other reason is
        waitingForSoundCard; with none waiting, ready while a device reported is attached,
        controlsNotMatched while the only ones attached have cards that open but whose controls
        are not matched, and notConnected with none attached. Any thread. */
    MicrophoneStatus currentStatus() const;

    struct Shared;

private:
    class Monitor;

    std::shared_ptr<Shared> shared;
    const CardControlsCheck cardControlsCheck;
    std::unique_ptr<Monitor> monitor;

    JUCE_DECLARE_NON_COPYABLE (UdevPresence)
};
