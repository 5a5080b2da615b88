#include "platform/linux/UdevPresence.h"

#include "platform/DescriptorWatcher.h"
#include "platform/TextNumbers.h"
#include "platform/linux/UsbDevicePlaces.h"
#include "platform/linux/UsbSoundCard.h"

#include <juce_events/juce_events.h>
#include <cctype>
#include <map>
#include <set>
#include <optional>
#include <libudev.h>
#include <atomic>
#include <mutex>
#include <poll.h>
#include <unistd.h>

struct UdevPresence::Shared
{
    std::mutex lock;
    int32_t vendorId = 0;
    int32_t productId = 0;
    PresenceCallback matching = nullptr;
    PresenceCallback removal = nullptr;
    void* context = nullptr;
    void (*statusChanged) (void*) = nullptr;
    void* statusContext = nullptr;
    bool alive = true;
    std::atomic<MicrophoneStatus> status { MicrophoneStatus::notConnected };
};

namespace
{
    juce::String property (udev_device* device, const char* name)
    {
        const auto* value = udev_device_get_property_value (device, name);
        return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    }

    /** Undoes udev's \xNN escapes of a string property (the bytes are UTF-8). */
    juce::String decoded (const char* encoded)
    {
        // Gathers raw bytes first and converts them at the end, because a UTF-8 character may span
        // several escapes. For example, "USB\x20Mic" becomes "USB Mic": the digits 20 are read as
        // hex, giving 32, a space.
        std::string bytes;

        for (const char* c = encoded; *c != 0; ++c)
        {
            // The tests run left to right and stop at the terminator, so a cut-off escape at the
            // end is not read past; it is copied as it stands.
            if (c[0] == '\\' && c[1] == 'x' && std::isxdigit ((unsigned char) c[2]) && std::isxdigit ((unsigned char) c[3]))
            {
                bytes += (char) std::stoi (std::string (c + 2, 2), nullptr, 16);
                // Skips three characters here and the fourth of the escape in the loop's own step.
                c += 3;
            }
            else
            {
                bytes += *c;
            }
        }

        return juce::String::fromUTF8 (bytes.c_str());
    }

    /** "VendorID", "ProductID" and "Product" from a device's udev properties, each only when present. */
    juce::NamedValueSet presenceProperties (udev_device* device)
    {
        juce::NamedValueSet properties;
        const auto kernelProduct = juce::StringArray::fromTokens (property (device, "PRODUCT"), "/", {});
        auto vendor = property (device, "ID_VENDOR_ID");
        auto product = property (device, "ID_MODEL_ID");

        if (vendor.isEmpty() && kernelProduct.size() == 3)
            vendor = kernelProduct[0];

        if (product.isEmpty() && kernelProduct.size() == 3)
            product = kernelProduct[1];

        if (const auto id = TextNumbers::whole<uint16_t> (vendor.toStdString(), 16))
            properties.set ("VendorID", (int) *id);

        if (const auto id = TextNumbers::whole<uint16_t> (product.toStdString(), 16))
            properties.set ("ProductID", (int) *id);

        if (const auto* name = udev_device_get_property_value (device, "ID_MODEL_ENC"); name != nullptr && *name != 0)
            properties.set ("Product", decoded (name));
        else if (const auto plain = property (device, "ID_MODEL"); plain.isNotEmpty())
            properties.set ("Product", plain);

        return properties;
    }

    /** presenceProperties, with "SerialNumber" and "Identity" from sysfs: they tell this
        microphone apart from others of its kind, while it is attached. */
    juce::NamedValueSet arrivalProperties (udev* context, udev_device* device)
    {
        auto properties = presenceProperties (device);

        if (const auto place = UsbDevicePlaces::describe (device))
        {
            properties.set ("SerialNumber", place->place.serial);
            properties.set ("Identity", UsbDevicePlaces::identityOf (context, *place));
        }

        return properties;
    }

    // Both ids must be present and equal; a device lacking either does not match.
    bool matchesRegistration (UdevPresence::Shared& shared, const juce::NamedValueSet& properties)
    {
        const std::scoped_lock guard (shared.lock);
        const auto* vendor = properties.getVarPointer ("VendorID");
        const auto* product = properties.getVarPointer ("ProductID");
        return vendor != nullptr && product != nullptr && (int) *vendor == shared.vendorId && (int) *product == shared.productId;
    }

    /** Tells the status callback, on the message thread, that the status changed. */
    void tellStatus (const std::shared_ptr<UdevPresence::Shared>& shared)
    {
        juce::MessageManager::callAsync ([weak = std::weak_ptr (shared)]
        {
            const auto strong = weak.lock();

            if (strong == nullptr)
                return;

            void (*changed) (void*) = nullptr;
            void* context = nullptr;

            {
                const std::scoped_lock guard (strong->lock);

                if (! strong->alive)
                    return;

                changed = strong->statusChanged;
                context = strong->statusContext;
            }

            if (changed != nullptr)
                changed (context);
        });
    }

    /** Tells the registration of one arrival or removal, on the message thread. */
    void report (const std::shared_ptr<UdevPresence::Shared>& shared, juce::NamedValueSet properties, bool arrived)
    {
        {
            const std::scoped_lock guard (shared->lock);
            const auto* vendor = properties.getVarPointer ("VendorID");
            const auto* product = properties.getVarPointer ("ProductID");

            // Checked before posting, so other USB devices cause no work on the message thread.
            if (vendor == nullptr || product == nullptr || (int) *vendor != shared->vendorId || (int) *product != shared->productId)
                return;
        }

        // Holds the block weakly, so a queued message doesn't prolong its life. The callback is
        // looked up on delivery, and so is the one registered by then.
        juce::MessageManager::callAsync ([weak = std::weak_ptr (shared), properties = std::move (properties), arrived]
        {
            const auto strong = weak.lock();

            if (strong == nullptr)
                return;

            PresenceCallback callback = nullptr;
            void* context = nullptr;

            {
                const std::scoped_lock guard (strong->lock);

                if (! strong->alive)
                    return;

                callback = arrived ? strong->matching : strong->removal;
                context = strong->context;
            }

            // Called after the lock is released, so the callback may register again without
            // deadlocking on it.
            if (callback != nullptr)
                callback (context, kIOReturnSuccess, nullptr, properties);
        });
    }
}

/** The udev monitor and the thread that waits on it. */
class UdevPresence::Monitor
{
public:
    Monitor (std::shared_ptr<UdevPresence::Shared> s, UdevPresence::CardControlsCheck check)
        : shared (std::move (s)),
          cardControlsCheck (std::move (check)),
          context (udev_new())
    {
        if (context == nullptr)
            return;

        monitor = udev_monitor_new_from_netlink (context, "udev");

        if (monitor == nullptr
            || udev_monitor_filter_add_match_subsystem_devtype (monitor, "usb", "usb_device") < 0
            || udev_monitor_filter_add_match_subsystem_devtype (monitor, "sound", nullptr) < 0
            || udev_monitor_enable_receiving (monitor) < 0)
            return;

        watcher.start ([this] (auto& round) { return watch (round); }, [this] (auto& round) { return handle (round); });
    }

    ~Monitor()
    {
        // The thread must end before the monitor and context it reads are released.
        watcher.stop();

        if (monitor != nullptr)
            udev_monitor_unref (monitor);

        if (context != nullptr)
            udev_unref (context);
    }

    /** Takes the matching devices attached now, to be reported once their cards open. Those
        whose cards are ready are reported before this returns: their arrivals come before
        anything posted to the message loop after the registration. */
    void reportAttached()
    {
        // A context of its own: the monitor's belongs to its thread, and libudev's are not shared.
        auto* own = udev_new();

        if (own == nullptr)
            return;

        if (auto* enumerate = udev_enumerate_new (own))
        {
            udev_enumerate_add_match_subsystem (enumerate, "usb");
            udev_enumerate_add_match_property (enumerate, "DEVTYPE", "usb_device");
            udev_enumerate_scan_devices (enumerate);
            udev_list_entry* entry = nullptr;

            udev_list_entry_foreach (entry, udev_enumerate_get_list_entry (enumerate))
            {
                if (auto* device = udev_device_new_from_syspath (own, udev_list_entry_get_name (entry)))
                {
                    arrived (own, device);
                    udev_device_unref (device);
                }
            }

            udev_enumerate_unref (enumerate);
        }

        takeReadyCards (own);
        udev_unref (own);
        watcher.wake();
    }

private:
    /** While a device waits for a card that is there but cannot be opened yet (its access
        being granted a moment later, for instance), the card is tried again this often. */
    static constexpr int retryMs = 250;

    /** A matching USB device waits until its sound card can be opened: the panel looks for
        the card as soon as it hears of the device. */
    void arrived (udev* own, udev_device* device)
    {
        auto properties = arrivalProperties (own, device);

        if (! matchesRegistration (*shared, properties))
            return;

        const std::scoped_lock guard (pendingLock);
        waiting.insert (udev_device_get_syspath (device));
        known[udev_device_get_syspath (device)] = std::move (properties);
    }

    /** A device's removal is told with the properties of its arrival: its sysfs folder, where
        its serial number was, is gone by now, and the removal must name the microphone that
        arrived, not another one of its kind. */
    void left (udev_device* device)
    {
        std::optional<juce::NamedValueSet> arrival;

        {
            const std::scoped_lock guard (pendingLock);
            waiting.erase (udev_device_get_syspath (device));
            unmatched.erase (udev_device_get_syspath (device));
            rebinding.erase (udev_device_get_syspath (device));

            if (const auto found = known.find (udev_device_get_syspath (device)); found != known.end())
            {
                arrival = std::move (found->second);
                known.erase (found);
            }
        }

        report (shared, arrival.has_value() ? std::move (*arrival) : presenceProperties (device), false);
    }

    /** What the check makes of an open card's controls; matched without a check. */
    UdevPresence::CardControls controlsOf (int card) const
    {
        return cardControlsCheck ? cardControlsCheck (card) : UdevPresence::CardControls::matched;
    }

    /** The driver let go of a device that stays attached (an unbind, the module unloaded, a
        re-probe): its card, and every handle to it, is gone. The panel is told the microphone
        left, and the device waits for its card again, to arrive anew with the card the driver
        makes next, whatever its index. A card of no known device is none of these. */
    void cardRemoved (udev_device* card)
    {
        std::optional<juce::NamedValueSet> reported;

        {
            const std::scoped_lock guard (pendingLock);
            const auto usbPath = knownDeviceOfCard (card);

            if (! usbPath.has_value())
                return;

            // One whose controls were not matched, or that still waits, was never reported.
            if (unmatched.erase (*usbPath) == 0 && waiting.count (*usbPath) == 0)
                reported = known.at (*usbPath);

            // Until the driver announces a card again, what sysfs still shows of the old one
            // (udev may tell of its removal while the folder is going) is not looked at.
            waiting.insert (*usbPath);
            rebinding.insert (*usbPath);
        }

        if (reported.has_value())
            report (shared, std::move (*reported), false);
    }

    void cardAdded (udev_device* card)
    {
        const std::scoped_lock guard (pendingLock);

        if (const auto usbPath = knownDeviceOfCard (card))
            rebinding.erase (*usbPath);
    }

    /** The known USB device a sound card ("cardN", not its control or PCM devices) belongs to.
        Called with pendingLock held. */
    std::optional<std::string> knownDeviceOfCard (udev_device* card) const
    {
        if (UsbSoundCard::indexOfCardNamed (udev_device_get_sysname (card)) < 0)
            return std::nullopt;

        const std::string path (udev_device_get_syspath (card));

        for (auto& entry : known)
            if (path.rfind (entry.first + "/", 0) == 0)
                return entry.first;

        return std::nullopt;
    }

    /** A change of the sound cards may have made anew the card of a device whose controls were
        not matched: it waits again, to be looked at with the others. */
    void lookAgainAtUnmatched()
    {
        const std::scoped_lock guard (pendingLock);
        waiting.merge (unmatched);
    }

    /** Reports the waiting devices whose cards are ready and tells the status when it changed;
        any thread, with a udev context of that thread's. */
    void takeReadyCards (udev* own)
    {
        auto status = MicrophoneStatus::notConnected;

        {
            // The check asks the audio service while this lock is held; that service never waits
            // for this one, so the two locks are always taken in this order.
            const std::scoped_lock guard (pendingLock);
            bool refused = false;

            for (auto it = waiting.begin(); it != waiting.end();)
            {
                if (rebinding.count (*it) > 0)
                {
                    ++it;
                    continue;
                }

                const auto card = UsbSoundCard::indexUnder (own, *it);
                const auto access = card >= 0 ? UsbSoundCard::tryOpening (card) : UsbSoundCard::Access::notYet;
                const auto controls = access == UsbSoundCard::Access::opens ? controlsOf (card) : UdevPresence::CardControls::notKnownYet;

                if (controls == UdevPresence::CardControls::matched)
                {
                    report (shared, known.at (*it), true);
                    it = waiting.erase (it);
                }
                else if (controls == UdevPresence::CardControls::notMatched)
                {
                    unmatched.insert (*it);
                    it = waiting.erase (it);
                }
                else
                {
                    refused = refused || access == UsbSoundCard::Access::refused;
                    ++it;
                }
            }

            // A device reported is the panel's to show, or shown already: one beside it whose
            // controls are not matched is told only when no other is there.
            if (! waiting.empty())
                status = refused ? MicrophoneStatus::noAccess : MicrophoneStatus::waitingForSoundCard;
            else if (known.size() > unmatched.size())
                status = MicrophoneStatus::ready;
            else if (! unmatched.empty())
                status = MicrophoneStatus::controlsNotMatched;
        }

        if (shared->status.exchange (status) != status)
            tellStatus (shared);
    }

    bool anyWaiting()
    {
        const std::scoped_lock guard (pendingLock);
        return ! waiting.empty();
    }

    bool watch (DescriptorWatcher::Round& round)
    {
        round.watch (udev_monitor_get_fd (monitor), POLLIN);

        // With an empty list no limit is set, and the thread sleeps until an event or a wake.
        if (anyWaiting())
            round.waitAtMost (retryMs);

        return true;
    }

    bool handle (DescriptorWatcher::Round& round)
    {
        if (round.ready (0) != 0)
        {
            if (auto* device = udev_monitor_receive_device (monitor))
            {
                const juce::String action (udev_device_get_action (device));
                const juce::String subsystem (udev_device_get_subsystem (device));

                if (subsystem == "usb" && action == "add")
                    arrived (context, device);
                else if (subsystem == "usb" && action == "remove")
                    left (device);
                else if (subsystem == "sound" && action == "remove")
                    cardRemoved (device);
                else if (subsystem == "sound")
                {
                    if (action == "add")
                        cardAdded (device);

                    lookAgainAtUnmatched();
                }

                udev_device_unref (device);
            }
        }

        takeReadyCards (context);
        return true;
    }

    std::shared_ptr<UdevPresence::Shared> shared;
    const UdevPresence::CardControlsCheck cardControlsCheck;
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    std::mutex pendingLock;
    std::set<std::string> waiting;                         ///< those of the known devices whose card does not open yet
    std::set<std::string> unmatched;                       ///< those whose card opens, but whose controls are not matched
    std::set<std::string> rebinding;                       ///< those of the waiting whose card was removed and not announced again
    std::map<std::string, juce::NamedValueSet> known;     ///< every matching device attached, by syspath, as it arrived
    DescriptorWatcher watcher;
};

UdevPresence::UdevPresence (CardControlsCheck check)
    : shared (std::make_shared<Shared>()),
      cardControlsCheck (std::move (check))
{
}

UdevPresence::~UdevPresence()
{
    {
        // Marked before the monitor goes, so that messages already queued, or posted while its
        // thread is stopping, find it false.
        const std::scoped_lock guard (shared->lock);
        shared->alive = false;
    }

    monitor.reset();
}

void UdevPresence::registerStatusCallback (void (*changed) (void*), void* context)
{
    const std::scoped_lock guard (shared->lock);
    shared->statusChanged = changed;
    shared->statusContext = context;
}

MicrophoneStatus UdevPresence::currentStatus() const
{
    return shared->status.load();
}

void UdevPresence::registerDeviceCallbacks (int32_t vendorId, int32_t productId,
                                            PresenceCallback matching, PresenceCallback removal, void* context)
{
    {
        const std::scoped_lock guard (shared->lock);
        shared->vendorId = vendorId;
        shared->productId = productId;
        shared->matching = matching;
        shared->removal = removal;
        shared->context = context;
    }

    if (monitor == nullptr)
        monitor = std::make_unique<Monitor> (shared, cardControlsCheck);

    // Listening starts before the look at what is attached, so that no arrival falls between.
    monitor->reportAttached();
}
