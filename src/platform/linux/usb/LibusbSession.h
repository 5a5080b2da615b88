#pragma once

#include "platform/UsbBus.h"
#include "platform/linux/UsbDevicePlaces.h"
#include "platform/linux/usb/LibusbOptions.h"

#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <vector>

struct libusb_context;
struct libusb_device;

/** What the bus, its device interfaces and its pending notifications share: the libusb context,
    the device references handed out as services, the matching registrations and the devices
    known to be attached. The context ends with the last of its owners.

    Hot-plug events come in on whichever thread handles libusb's events; notifications go out on
    the message thread, and no lock of this object is held while a callback runs. */
class LibusbSession : public std::enable_shared_from_this<LibusbSession>
{
public:
    /** Takes over the context. */
    LibusbSession (libusb_context* context, LibusbOptions options);
    ~LibusbSession();

    libusb_context* const context;
    const LibusbOptions options;

    /** Notes the devices attached now; called once hot-plug events are being watched, so that
        no device is missed between the two. */
    void takeAttachedDevices();

    void deviceArrived (libusb_device* device);

    /** libusb's word that a device left. libusb also says so of a device it failed to open for
        want of its node (a sandbox without /dev/bus/usb, a test bed), though the device is still
        attached: one that sysfs still shows stays listed, for the driver's route, until udev
        tells its removal (deviceRemoved). */
    void deviceLeft (libusb_device* device);

    /** udev's word that the USB device at this bus and address went. */
    void deviceRemoved (int busNumber, int deviceAddress);

    /** udev's word that a USB device came, at this bus and address. One whose descriptors sysfs
        cannot give, and that libusb therefore does not list, is announced from sysfs instead
        (see SysfsOnlyPlugIn), so that its driver can still carry its requests. Those attached
        at start are taken with libusb's (takeAttachedDevices), from one look at sysfs. */
    void deviceAppeared (int busNumber, int deviceAddress);

    /** Announces the attached device at this bus and address to the first-match registrations
        again, as if it had just arrived: the way to it changed (its driver bound or unbound, its
        card came or went), and whoever holds it opens it anew to take the new way. */
    void announceAgain (int busNumber, int deviceAddress);

    /** As announceAgain, a second from now; from the message thread. For a request that failed
        because the way to the device was not ready yet. */
    void announceAgainLater (int busNumber, int deviceAddress);

    /** Replaces the registration of the same kind, callback and refCon. A first-match iterator
        starts with the matching devices attached now. */
    std::shared_ptr<UsbIterator> addRegistration (UsbNotification kind, int32_t vendorId, int32_t productId,
                                                  UsbNotificationCallback callback, void* refCon);

    /** A new reference to the service's device, which the caller must unreference; null for an
        unknown service or one of a device libusb does not list. */
    libusb_device* referenceDevice (UsbService service);

    /** The device a service stands for when libusb does not list it, as sysfs shows it. */
    std::optional<SysfsUsbDevice> sysfsOnlyDevice (UsbService service);

    IOReturn releaseService (UsbService service);

    /** The identity of the microphone a service stands for, as its device's was when it
        arrived (see UsbDevicePlaces); empty for an unknown service or a device sysfs did not
        show. */
    std::string identityOf (UsbService service);

    /** Ends every registration; notifications still on their way are dropped. */
    void stopNotifications();

private:
    /** An attached device that libusb does not list, and its identity. */
    struct SysfsOnly
    {
        SysfsUsbDevice device;
        std::string identity;

        bool isAt (int busNumber, int deviceAddress) const   { return device.busNumber == busNumber && device.deviceAddress == deviceAddress; }
    };

    struct Registration
    {
        UsbNotification kind;
        int32_t vendorId;
        int32_t productId;
        UsbNotificationCallback callback;
        void* refCon;
        std::shared_ptr<UsbIterator> iterator;
    };

    struct Delivery
    {
        std::shared_ptr<UsbIterator> iterator;
        UsbNotificationCallback callback;
        void* refCon;
        UsbService service;
    };

    static std::string identityFromSysfs (libusb_device* device);
    static bool stillInSysfs (int busNumber, int deviceAddress);
    /** Takes an attached device off the lists and tells the removal's registrations; the
        caller then gives back the list's reference to it, outside the lock. */
    void forgetLocked (std::vector<libusb_device*>::iterator known, std::vector<Delivery>& deliveries);
    UsbService holdLocked (libusb_device* device);
    UsbService holdLocked (const SysfsOnly& device);
    std::vector<Delivery> deliveriesLocked (UsbNotification kind, const SysfsOnly& device);
    bool listedByLibusbLocked (int busNumber, int deviceAddress) const;
    void takeSysfsOnly (SysfsOnly device);
    static bool hasReadableDescriptors (const SysfsUsbDevice& device);
    void releaseLocked (UsbService service);
    std::vector<Delivery> deliveriesLocked (UsbNotification kind, libusb_device* device);
    void post (const std::vector<Delivery>& deliveries);
    void deliver (const Delivery& delivery);

    std::mutex lock;
    std::map<UsbService, libusb_device*> services;
    UsbService lastService = 0;
    std::vector<Registration> registrations;
    std::vector<libusb_device*> attached;
    std::map<libusb_device*, std::string> identities;        ///< of the attached devices
    std::map<UsbService, std::string> serviceIdentities;     ///< of the services handed out
    std::vector<libusb_device*> keptAfterLibusbLeft;         ///< attached, though libusb let go of them


    std::vector<SysfsOnly> sysfsOnly;
    std::map<UsbService, SysfsUsbDevice> sysfsServices;
    std::vector<std::pair<int, int>> removedByUdev;          ///< bus and address, before libusb said so
    bool notifying = true;

    class RetryTimer;
    std::unique_ptr<RetryTimer> retries;
};
