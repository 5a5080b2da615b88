/*
 * Runs libusb on behalf of the bus: the constructor opens a context, registers for hot-plug
 * events, takes the devices already attached and starts the thread that handles events. Device
 * state lives in a shared LibusbSession; libusb's callback and the DriverBindingWatch callbacks
 * feed it, and the bus calls about services read from it. If libusb_init fails there is no
 * session, thread or watch, so those calls test for a null session first.
 */
#include "platform/linux/usb/LibusbUsbBus.h"

#include "platform/linux/usb/DriverBindingWatch.h"
#include "platform/linux/usb/LibusbDevice.h"
#include "platform/linux/usb/LibusbSession.h"
#include "platform/linux/usb/SysfsOnlyDevice.h"
#include "platform/linux/usb/UsbStatus.h"

#include <libusb.h>

namespace
{
    // libusb passes back the raw session pointer given at registration. It stays valid because the
    // bus holds its reference until its destructor has deregistered the callback and joined the
    // event thread.
    int LIBUSB_CALL onHotplug (libusb_context*, libusb_device* device, libusb_hotplug_event event, void* session)
    {
        if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED)
            static_cast<LibusbSession*> (session)->deviceArrived (device);
        else if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT)
            static_cast<LibusbSession*> (session)->deviceLeft (device);

        // Zero keeps the callback registered; libusb drops one that returns anything else.
        return 0;
    }
}

LibusbUsbBus::LibusbUsbBus()
    : LibusbUsbBus (LibusbOptions {})
{
}

LibusbUsbBus::LibusbUsbBus (LibusbOptions options)
{
    libusb_context* context = nullptr;

    if (const auto error = libusb_init (&context); error < 0)
    {
        // The constructor does not throw: the translated error is kept and openMasterPort hands it
        // out.
        startStatus = UsbStatus::fromLibusb (error);
        return;
    }

    session = std::make_shared<LibusbSession> (context, std::move (options));

    if (libusb_has_capability (LIBUSB_CAP_HAS_HOTPLUG) != 0)
    {
        const auto events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
        watchingHotplug = libusb_hotplug_register_callback (context, (libusb_hotplug_event) events, (libusb_hotplug_flag) 0,
                                                            LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                                            onHotplug, session.get(), &hotplugHandle) == LIBUSB_SUCCESS;
    }

    session->takeAttachedDevices();
    // Started only after the attached devices are taken, so this thread delivers no hot-plug event
    // while that list is being built.
    eventThread = std::thread ([this] { handleEvents(); });

    // The watch holds the session weakly: its callbacks neither extend the session's life nor
    // reach one that has ended.
    const std::weak_ptr<LibusbSession> weak (session);
    bindings = std::make_unique<DriverBindingWatch> ([weak] (int bus, int address)
    {
        if (const auto s = weak.lock())
            s->announceAgain (bus, address);
    },
    [weak] (int bus, int address)
    {
        if (const auto s = weak.lock())
            s->deviceRemoved (bus, address);
    },
    [weak] (int bus, int address)
    {
        if (const auto s = weak.lock())
            s->deviceAppeared (bus, address);
    });
}

LibusbUsbBus::~LibusbUsbBus()
{
    if (session == nullptr)
        return;

    // The sources of new work end first: the watch, whose callbacks call into the session, then
    // the session's notifications.
    bindings.reset();
    session->stopNotifications();
    stopping = true;

    if (watchingHotplug)
        libusb_hotplug_deregister_callback (session->context, hotplugHandle);

    // stopping is already set here, so the woken loop ends instead of waiting again. The join must
    // follow, since destroying a running std::thread terminates the program.
    libusb_interrupt_event_handler (session->context);
    eventThread.join();
}

IOReturn LibusbUsbBus::openMasterPort()
{
    return startStatus;
}

void LibusbUsbBus::releaseMasterPort()
{
}

std::shared_ptr<UsbIterator> LibusbUsbBus::addMatchingNotification (UsbNotification kind, int32_t vendorId, int32_t productId,
                                                                    UsbNotificationCallback callback, void* refCon)
{
    if (session == nullptr)
        return std::make_shared<UsbIterator>();

    return session->addRegistration (kind, vendorId, productId, callback, refCon);
}

IOReturn LibusbUsbBus::createPlugIn (UsbService service, std::unique_ptr<UsbPlugIn>& plugIn)
{
    // Null covers both an unknown service and a device known from sysfs alone, so sysfs is asked
    // before giving up.
    auto* device = session != nullptr ? session->referenceDevice (service) : nullptr;

    if (device == nullptr)
    {
        if (auto fromSysfs = session != nullptr ? session->sysfsOnlyDevice (service) : std::nullopt)
        {
            plugIn = std::make_unique<SysfsOnlyPlugIn> (session, std::move (*fromSysfs));
            return kIOReturnSuccess;
        }

        return kIOReturnNoDevice;
    }

    plugIn = std::make_unique<LibusbPlugIn> (session, device);
    return kIOReturnSuccess;
}

IOReturn LibusbUsbBus::releaseService (UsbService service)
{
    return session != nullptr ? session->releaseService (service) : kIOReturnError;
}

std::string LibusbUsbBus::getServiceIdentity (UsbService service)
{
    return session != nullptr ? session->identityOf (service) : std::string();
}

void LibusbUsbBus::handleEvents()
{
    // The hot-plug callback runs in here. Stopping interrupts the wait; the timeout only bounds it.
    while (! stopping)
    {
        timeval wait { 0, 200000 };
        libusb_handle_events_timeout_completed (session->context, &wait, nullptr);
    }
}
