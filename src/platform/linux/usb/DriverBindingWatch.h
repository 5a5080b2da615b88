#pragma once

#include "platform/DescriptorWatcher.h"

#include <functional>

struct udev;
struct udev_monitor;

/** Hears the moments at which the way to a USB device's audio controls may change: a kernel
    driver binds to or unbinds from one of its interfaces, or a sound card of it comes or goes.
    Each is told, on a thread of this object's own, with the bus number and address of the USB
    device it belongs to; so are the USB device's own arrival and removal, to appeared and
    removed. Without udev nothing is told. */
class DriverBindingWatch
{
public:
    using Callback = std::function<void (int busNumber, int deviceAddress)>;

    explicit DriverBindingWatch (Callback changed, Callback removed = {}, Callback appeared = {});
    ~DriverBindingWatch();

private:
    bool watch (DescriptorWatcher::Round&);
    bool handle (DescriptorWatcher::Round&);

    const Callback changed;
    const Callback removed;
    const Callback appeared;
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    DescriptorWatcher watcher;

    DriverBindingWatch (const DriverBindingWatch&) = delete;
    DriverBindingWatch& operator= (const DriverBindingWatch&) = delete;
};
