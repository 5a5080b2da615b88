/*
 * Keeps track of attached USB devices from two sources, libusb and, for devices libusb cannot
 * list, sysfs, and tells registrations of arrivals and departures. Under the lock an event changes
 * the device lists and makes a numbered service for each matching registration; post hands these
 * to the message thread, where deliver adds the service to the registration's iterator and runs
 * its callback. A service keeps its own reference to or copy of the device until it is released,
 * even when the device is gone. Methods ending in Locked expect the caller to hold the lock.
 */
#include "platform/linux/usb/LibusbSession.h"

#include "platform/linux/UsbDevicePlaces.h"

#include <juce_events/juce_events.h>
#include <libudev.h>
#include <libusb.h>

#include <algorithm>
#include <utility>

namespace
{
    constexpr int retryAfterMs = 1000;

    bool isAt (libusb_device* device, int busNumber, int deviceAddress)
    {
        return libusb_get_bus_number (device) == busNumber && libusb_get_device_address (device) == deviceAddress;
    }

    // A device whose descriptor cannot be read matches nothing, and neither does an id outside 0
    // to 65535, since the descriptor's are 16 bits wide.
    bool matches (libusb_device* device, int32_t vendorId, int32_t productId)
    {
        libusb_device_descriptor descriptor {};
        return libusb_get_device_descriptor (device, &descriptor) == LIBUSB_SUCCESS
            && descriptor.idVendor == vendorId && descriptor.idProduct == productId;
    }
}

/** The announcements due a second from now. They end with the session: a retry still waiting
    when the session goes is dropped with it, instead of staying behind in the framework's list
    of timers as a one-shot callback would. */
class LibusbSession::RetryTimer final : private juce::Timer
{
public:
    explicit RetryTimer (LibusbSession& s) : session (s) {}
    ~RetryTimer() override { stopTimer(); }

    // A running wait is shared, not restarted: a device added 400 ms into it is announced 600 ms
    // later. A device added twice is announced twice.
    void add (int busNumber, int deviceAddress)
    {
        pending.emplace_back (busNumber, deviceAddress);

        if (! isTimerRunning())
            startTimer (retryAfterMs);
    }

private:
    void timerCallback() override
    {
        stopTimer();

        // The list is emptied before the announcements, so that anything added meanwhile goes into
        // a new list and does not disturb this loop.
        for (const auto& [busNumber, deviceAddress] : std::exchange (pending, {}))
            session.announceAgain (busNumber, deviceAddress);
    }

    LibusbSession& session;
    std::vector<std::pair<int, int>> pending;
};

LibusbSession::LibusbSession (libusb_context* c, LibusbOptions o)
    : context (c), options (std::move (o)), retries (std::make_unique<RetryTimer> (*this))
{
}

LibusbSession::~LibusbSession()
{
    // Goes first, so that no announcement can start while the devices are let go of below.
    retries.reset();

    // Each service and each entry of attached has its own reference: a listed device with two
    // services is released three times. This has to happen before libusb_exit ends the context.
    for (const auto& [service, device] : services)
        libusb_unref_device (device);

    for (auto* device : attached)
        libusb_unref_device (device);

    libusb_exit (context);
}

// Stores libusb's devices without telling anyone; a later firstMatch registration finds them in
// its iterator. If libusb gives no list, sysfs is not asked either.
void LibusbSession::takeAttachedDevices()
{
    libusb_device** list = nullptr;
    const auto count = libusb_get_device_list (context, &list);

    if (count < 0)
        return;

    // sysfs is read once, before the lock is taken: the event thread waits for nothing slow.
    std::vector<SysfsUsbDevice> inSysfs;

    if (auto* udevContext = udev_new())
    {
        inSysfs = UsbDevicePlaces::attachedAll (udevContext);
        udev_unref (udevContext);
    }

    const auto identityAt = [&] (int busNumber, int deviceAddress)
    {
        const auto place = std::find_if (inSysfs.begin(), inSysfs.end(), [&] (const SysfsUsbDevice& d)
        {
            return d.busNumber == busNumber && d.deviceAddress == deviceAddress;
        });

        return place != inSysfs.end() ? UsbDevicePlaces::identityAmong (*place, inSysfs).toStdString() : std::string();
    };

    std::vector<std::string> found;

    for (ssize_t i = 0; i < count; ++i)
        found.push_back (identityAt (libusb_get_bus_number (list[i]), libusb_get_device_address (list[i])));

    {
        const std::scoped_lock guard (lock);

        for (ssize_t i = 0; i < count; ++i)
        {
            if (std::find (attached.begin(), attached.end(), list[i]) == attached.end())
            {
                // This reference is the session's own; the list's is dropped when the list is
                // freed below.
                attached.push_back (libusb_ref_device (list[i]));
                identities[list[i]] = found[(size_t) i];
            }
        }
    }

    libusb_free_device_list (list, 1);

    // What libusb could not list.
    for (const auto& device : inSysfs)
        if (! hasReadableDescriptors (device))
            takeSysfsOnly ({ device, identityAt (device.busNumber, device.deviceAddress) });
}

void LibusbSession::deviceArrived (libusb_device* device)
{
    std::vector<Delivery> deliveries;
    auto identity = identityFromSysfs (device);

    {
        const std::scoped_lock guard (lock);

        // A device seen in the list taken at start may also be announced by a hot-plug event.
        if (std::find (attached.begin(), attached.end(), device) != attached.end())
            return;

        attached.push_back (libusb_ref_device (device));
        identities[device] = std::move (identity);
        // A registration told of the device while only sysfs knew it is told again, with a new
        // service; the earlier service stays valid, as it holds a copy.
        deliveries = deliveriesLocked (UsbNotification::firstMatch, device);

        // Known from sysfs until libusb could list it: libusb's is the one from now on.
        std::erase_if (sysfsOnly, [device] (const SysfsOnly& d)
        {
            return d.isAt (libusb_get_bus_number (device), libusb_get_device_address (device));
        });
    }

    post (deliveries);
}

// libusb and udev may report a departure in either order. If udev was first, its note in
// removedByUdev is used up here. If sysfs still shows the device, it is kept, with its reference,
// until deviceRemoved. If neither applies, it is forgotten at once, and a later deviceRemoved no
// longer finds it.
void LibusbSession::deviceLeft (libusb_device* device)
{
    const std::pair<int, int> place { libusb_get_bus_number (device), libusb_get_device_address (device) };
    const auto shown = stillInSysfs (place.first, place.second);
    std::vector<Delivery> deliveries;

    {
        const std::scoped_lock guard (lock);
        const auto known = std::find (attached.begin(), attached.end(), device);

        if (known == attached.end())
            return;

        const auto toldByUdev = std::find (removedByUdev.begin(), removedByUdev.end(), place);

        if (toldByUdev != removedByUdev.end())
        {
            removedByUdev.erase (toldByUdev);
        }
        else if (shown)
        {
            keptAfterLibusbLeft.push_back (device);
            return;
        }

        forgetLocked (known, deliveries);
    }

    // Let go of outside the lock: libusb's own locks may be taken as the device ends.
    libusb_unref_device (device);
    post (deliveries);
}

void LibusbSession::deviceRemoved (int busNumber, int deviceAddress)
{
    std::vector<Delivery> deliveries;
    libusb_device* forgotten = nullptr;

    {
        const std::scoped_lock guard (lock);

        if (const auto fromSysfs = std::find_if (sysfsOnly.begin(), sysfsOnly.end(), [&] (const SysfsOnly& d) { return d.isAt (busNumber, deviceAddress); });
            fromSysfs != sysfsOnly.end())
        {
            deliveries = deliveriesLocked (UsbNotification::terminated, *fromSysfs);
            sysfsOnly.erase (fromSysfs);
        }

        const auto known = std::find_if (attached.begin(), attached.end(), [&] (libusb_device* device) { return isAt (device, busNumber, deviceAddress); });

        if (known != attached.end())
        {
            // libusb tells its own, later: it is waited for, unless it let go of the device already.
            if (std::find (keptAfterLibusbLeft.begin(), keptAfterLibusbLeft.end(), *known) == keptAfterLibusbLeft.end())
            {
                removedByUdev.emplace_back (busNumber, deviceAddress);
            }
            else
            {
                forgotten = *known;
                std::vector<Delivery> ofLibusbs;
                // forgetLocked overwrites the vector it is given, so it gets one of its own;
                // passing deliveries would lose those of the sysfs entry.
                forgetLocked (known, ofLibusbs);
                deliveries.insert (deliveries.end(), ofLibusbs.begin(), ofLibusbs.end());
            }
        }
    }

    if (forgotten != nullptr)
        libusb_unref_device (forgotten);

    post (deliveries);
}

// Takes the device out of the lists but leaves the session's reference to the caller, who drops it
// after the lock. The deliveries come first, because their services copy the identity that is
// erased next. known is invalid after the erase, hence the copy of the pointer.
void LibusbSession::forgetLocked (std::vector<libusb_device*>::iterator known, std::vector<Delivery>& deliveries)
{
    auto* const device = *known;
    deliveries = deliveriesLocked (UsbNotification::terminated, device);
    attached.erase (known);
    identities.erase (device);
    std::erase (keptAfterLibusbLeft, device);
}

void LibusbSession::deviceAppeared (int busNumber, int deviceAddress)
{
    auto* udevContext = udev_new();

    if (udevContext == nullptr)
        return;

    std::optional<SysfsOnly> unlisted;

    if (const auto found = UsbDevicePlaces::atAddress (udevContext, busNumber, deviceAddress); found && ! hasReadableDescriptors (*found))
        unlisted = SysfsOnly { *found, UsbDevicePlaces::identityOf (udevContext, *found).toStdString() };

    udev_unref (udevContext);

    if (unlisted)
        takeSysfsOnly (std::move (*unlisted));
}

bool LibusbSession::hasReadableDescriptors (const SysfsUsbDevice& device)
{
    // libusb reads a device's descriptors from sysfs where it can, and lists every such device.
    return juce::File (juce::String (device.syspath)).getChildFile ("descriptors").hasReadAccess();
}

void LibusbSession::takeSysfsOnly (SysfsOnly device)
{
    std::vector<Delivery> deliveries;

    {
        const std::scoped_lock guard (lock);
        const auto& place = device.device;

        // The listing at start and udev's event may both bring the same device; the second is
        // dropped, as is one that libusb lists.
        if (listedByLibusbLocked (place.busNumber, place.deviceAddress)
            || std::any_of (sysfsOnly.begin(), sysfsOnly.end(), [&] (const SysfsOnly& d) { return d.isAt (place.busNumber, place.deviceAddress); }))
            return;

        sysfsOnly.push_back (std::move (device));
        deliveries = deliveriesLocked (UsbNotification::firstMatch, sysfsOnly.back());
    }

    post (deliveries);
}

bool LibusbSession::listedByLibusbLocked (int busNumber, int deviceAddress) const
{
    return std::any_of (attached.begin(), attached.end(), [&] (libusb_device* device) { return isAt (device, busNumber, deviceAddress); });
}

// Without udev the answer is no, so that deviceLeft forgets the device at once instead of waiting
// for a removal that udev would have to tell.
bool LibusbSession::stillInSysfs (int busNumber, int deviceAddress)
{
    auto* context = udev_new();

    if (context == nullptr)
        return false;

    const auto found = UsbDevicePlaces::atAddress (context, busNumber, deviceAddress).has_value();
    udev_unref (context);
    return found;
}

// Repeats firstMatch for a device that is still attached, with new service numbers, as if it had
// just arrived. A device gone in the meantime gives nothing to post.
void LibusbSession::announceAgain (int busNumber, int deviceAddress)
{
    std::vector<Delivery> deliveries;

    {
        const std::scoped_lock guard (lock);

        for (auto* device : attached)
            if (isAt (device, busNumber, deviceAddress))
                deliveries = deliveriesLocked (UsbNotification::firstMatch, device);

        for (const auto& device : sysfsOnly)
            if (device.isAt (busNumber, deviceAddress))
                deliveries = deliveriesLocked (UsbNotification::firstMatch, device);
    }

    post (deliveries);
}

void LibusbSession::announceAgainLater (int busNumber, int deviceAddress)
{
    retries->add (busNumber, deviceAddress);
}

std::shared_ptr<UsbIterator> LibusbSession::addRegistration (UsbNotification kind, int32_t vendorId, int32_t productId,
                                                             UsbNotificationCallback callback, void* refCon)
{
    auto iterator = std::make_shared<UsbIterator>();
    const std::scoped_lock guard (lock);

    // Registering the same callback and refCon for the same kind again replaces the earlier entry,
    // even with other ids; deliver then drops whatever is still on its way to the old iterator.
    std::erase_if (registrations, [&] (const Registration& r)
    {
        return r.kind == kind && r.callback == callback && r.refCon == refCon;
    });

    registrations.push_back ({ kind, vendorId, productId, callback, refCon, iterator });

    // Devices already attached go straight into the iterator without a callback, so the caller has
    // to go through it once. As the lock is held since before the registration was added, a device
    // arriving now is either in these lists or announced later, not missed between the two.
    if (kind == UsbNotification::firstMatch)
    {
        for (auto* device : attached)
            if (matches (device, vendorId, productId))
                iterator->add (holdLocked (device));

        for (const auto& device : sysfsOnly)
            if (device.device.vendorId == vendorId && device.device.productId == productId)
                iterator->add (holdLocked (device));
    }

    return iterator;
}

// The caller owns the reference returned and must drop it. The result is null for an unknown
// number and for a service known from sysfs alone.
libusb_device* LibusbSession::referenceDevice (UsbService service)
{
    const std::scoped_lock guard (lock);
    const auto found = services.find (service);
    return found != services.end() ? libusb_ref_device (found->second) : nullptr;
}

IOReturn LibusbSession::releaseService (UsbService service)
{
    const std::scoped_lock guard (lock);

    if (services.find (service) == services.end() && sysfsServices.find (service) == sysfsServices.end())
        return kIOReturnError;

    releaseLocked (service);
    return kIOReturnSuccess;
}

std::optional<SysfsUsbDevice> LibusbSession::sysfsOnlyDevice (UsbService service)
{
    const std::scoped_lock guard (lock);
    const auto found = sysfsServices.find (service);
    return found != sysfsServices.end() ? std::optional (found->second) : std::nullopt;
}

std::string LibusbSession::identityOf (UsbService service)
{
    const std::scoped_lock guard (lock);
    const auto found = serviceIdentities.find (service);
    return found != serviceIdentities.end() ? found->second : std::string();
}

std::string LibusbSession::identityFromSysfs (libusb_device* device)
{
    auto* context = udev_new();

    if (context == nullptr)
        return {};

    std::string identity;

    if (const auto place = UsbDevicePlaces::atAddress (context, libusb_get_bus_number (device), libusb_get_device_address (device)))
        identity = UsbDevicePlaces::identityOf (context, *place).toStdString();

    udev_unref (context);
    return identity;
}

// Deliveries already on their way are dropped by deliver, which releases their services; services
// handed out before stay valid.
void LibusbSession::stopNotifications()
{
    const std::scoped_lock guard (lock);
    notifying = false;
    registrations.clear();
}

UsbService LibusbSession::holdLocked (libusb_device* device)
{
    // Service numbers are not reused while the session lives, so a stale one never names another device.
    const auto service = ++lastService;
    // A reference per service lets a terminated service still lead to its device after the session
    // has dropped its own.
    services[service] = libusb_ref_device (device);

    if (const auto identity = identities.find (device); identity != identities.end() && ! identity->second.empty())
        serviceIdentities[service] = identity->second;

    return service;
}

UsbService LibusbSession::holdLocked (const SysfsOnly& device)
{
    // Both kinds draw from one counter, so a number is in services or in sysfsServices, not in
    // both.
    const auto service = ++lastService;
    sysfsServices[service] = device.device;

    if (! device.identity.empty())
        serviceIdentities[service] = device.identity;

    return service;
}

void LibusbSession::releaseLocked (UsbService service)
{
    if (sysfsServices.erase (service) > 0)
    {
        serviceIdentities.erase (service);
        return;
    }

    const auto found = services.find (service);

    if (found == services.end())
        return;

    libusb_unref_device (found->second);
    services.erase (found);
    serviceIdentities.erase (service);
}

std::vector<LibusbSession::Delivery> LibusbSession::deliveriesLocked (UsbNotification kind, libusb_device* device)
{
    std::vector<Delivery> deliveries;

    // Returns before a service is made, since nobody would release it.
    if (! notifying)
        return deliveries;

    for (const auto& r : registrations)
        if (r.kind == kind && matches (device, r.vendorId, r.productId))
            deliveries.push_back ({ r.iterator, r.callback, r.refCon, holdLocked (device) });

    return deliveries;
}

std::vector<LibusbSession::Delivery> LibusbSession::deliveriesLocked (UsbNotification kind, const SysfsOnly& device)
{
    std::vector<Delivery> deliveries;

    if (! notifying)
        return deliveries;

    for (const auto& r : registrations)
        if (r.kind == kind && device.device.vendorId == r.vendorId && device.device.productId == r.productId)
            deliveries.push_back ({ r.iterator, r.callback, r.refCon, holdLocked (device) });

    return deliveries;
}

// Must be called without the lock, which it takes itself when posting fails. The shared pointer in
// the message keeps the session alive until deliver has run, so the session must be owned by a
// std::shared_ptr.
void LibusbSession::post (const std::vector<Delivery>& deliveries)
{
    for (const auto& delivery : deliveries)
    {
        const auto posted = juce::MessageManager::callAsync ([self = shared_from_this(), delivery]
        {
            self->deliver (delivery);
        });

        if (! posted)
        {
            const std::scoped_lock guard (lock);
            releaseLocked (delivery.service);
        }
    }
}

void LibusbSession::deliver (const Delivery& delivery)
{
    {
        const std::scoped_lock guard (lock);

        // The registration may have been replaced or ended since the event; nobody would take
        // the service from an iterator that is no longer watched.
        const auto current = notifying && std::any_of (registrations.begin(), registrations.end(), [&] (const Registration& r)
        {
            // Each registration has an iterator of its own, so a replacement with the same
            // callback does not pass for the earlier one.
            return r.iterator == delivery.iterator;
        });

        if (! current)
        {
            releaseLocked (delivery.service);
            return;
        }
    }

    // Done outside the lock, so that the callback can call methods that take it, such as
    // releaseService. The service is added first, for the callback to find it.
    delivery.iterator->add (delivery.service);
    delivery.callback (delivery.refCon, *delivery.iterator);
}
