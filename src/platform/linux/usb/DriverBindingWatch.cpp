/*
 * Listens to udev for USB devices coming and going, and for drivers or sound cards changing on
 * them, and reports each by bus number and address. The constructor sets up a filtered monitor and
 * starts the watcher only if each step succeeded; the watcher then calls back to register the
 * monitor's descriptor and to handle an event when it is readable. Device events go to the
 * appeared and removed callbacks, interface and card events to the changed callback.
 */
#include "platform/linux/usb/DriverBindingWatch.h"

#include <libudev.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace
{
    bool isAny (const char* text, std::initializer_list<const char*> words)
    {
        for (const auto* word : words)
            if (text != nullptr && std::strcmp (text, word) == 0)
                return true;

        return false;
    }

    // Null or text without leading digits gives 0, which the handler rejects as a bus number or
    // address. udev's zero-padded "003" is read as decimal 3.
    int numberIn (const char* text)
    {
        return text != nullptr ? std::atoi (text) : 0;
    }
}

DriverBindingWatch::DriverBindingWatch (Callback c, Callback r, Callback a)
    : changed (std::move (c)), removed (std::move (r)), appeared (std::move (a)), context (udev_new())
{
    if (context == nullptr)
        return;

    // The "udev" source delivers events after udev has processed its rules, unlike the raw
    // "kernel" source.
    monitor = udev_monitor_new_from_netlink (context, "udev");

    // The filters are in place before receiving starts. If any step fails the watcher is not
    // started and no callback is ever made; the destructor still releases what was created.
    if (monitor == nullptr
        || udev_monitor_filter_add_match_subsystem_devtype (monitor, "usb", "usb_interface") < 0
        || udev_monitor_filter_add_match_subsystem_devtype (monitor, "usb", "usb_device") < 0
        || udev_monitor_filter_add_match_subsystem_devtype (monitor, "sound", nullptr) < 0
        || udev_monitor_enable_receiving (monitor) < 0)
        return;

    watcher.start ([this] (auto& round) { return watch (round); }, [this] (auto& round) { return handle (round); });
}

DriverBindingWatch::~DriverBindingWatch()
{
    // The watcher's functions use the monitor, so it has to stop before the monitor and context
    // are released.
    watcher.stop();

    if (monitor != nullptr)
        udev_monitor_unref (monitor);

    if (context != nullptr)
        udev_unref (context);
}

bool DriverBindingWatch::watch (DescriptorWatcher::Round& round)
{
    round.watch (udev_monitor_get_fd (monitor), POLLIN);
    return true;
}

bool DriverBindingWatch::handle (DescriptorWatcher::Round& round)
{
    // Index 0 is the monitor's descriptor, the only one watch() registers.
    if (round.ready (0) == 0)
        return true;

    auto* event = udev_monitor_receive_device (monitor);

    if (event == nullptr)
        return true;

    const auto* subsystem = udev_device_get_subsystem (event);
    const auto* action = udev_device_get_action (event);
    const auto* name = udev_device_get_sysname (event);
    const auto* devtype = udev_device_get_devtype (event);

    // A USB device's removal: its attributes are gone with it, the event's own properties tell.
    if (isAny (subsystem, { "usb" }) && devtype != nullptr && std::strcmp (devtype, "usb_device") == 0)
    {
        const auto bus = numberIn (udev_device_get_property_value (event, "BUSNUM"));
        const auto address = numberIn (udev_device_get_property_value (event, "DEVNUM"));

        if (isAny (action, { "remove" }) && bus > 0 && address > 0 && removed != nullptr)
            removed (bus, address);
        else if (isAny (action, { "add" }) && bus > 0 && address > 0 && appeared != nullptr)
            appeared (bus, address);

        // This branch returns early, so it releases the event itself.
        udev_device_unref (event);
        return true;
    }

    // An interface matters when a driver binds or unbinds, a sound device only when it is the card
    // itself: "card1" passes, while "controlC1" and "pcmC1D0c" would merely repeat the news.
    const auto relevant = isAny (subsystem, { "usb" }) ? isAny (action, { "bind", "unbind" })
                                                       : isAny (action, { "add", "remove" }) && name != nullptr && std::strncmp (name, "card", 4) == 0;

    // The USB device above the interface or card; one that is gone already has nothing to say.
    if (auto* usbDevice = relevant ? udev_device_get_parent_with_subsystem_devtype (event, "usb", "usb_device") : nullptr)
    {
        // The parent belongs to the event and is released with it, so it gets no unref of its own
        // and its attributes are read before the event is let go.
        const auto bus = numberIn (udev_device_get_sysattr_value (usbDevice, "busnum"));
        const auto address = numberIn (udev_device_get_sysattr_value (usbDevice, "devnum"));

        if (bus > 0 && address > 0)
            changed (bus, address);
    }

    udev_device_unref (event);
    return true;
}
