/*
 * Emulates one USB audio device at the usbfs level: umockdev supplies its sysfs entries and device
 * node, and the ioctls made on that node are answered here. plug() describes the device and
 * attaches the ioctl handler. From then on each request goes through onIoctl() to handle(), which
 * logs it and completes it. A control transfer takes two steps: submit() records it and holds its
 * URB with the outcome already chosen, and reap() hands it back, with discard() ending one that
 * would never finish. Tests read back the logged transfers, configurations and request counts. The
 * same lock guards these logs, the held URBs and the plugged state.
 */
#include "unit/linux/usb/EmulatedUsbBus.h"

#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <linux/capability.h>
#include <linux/usbdevice_fs.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    // Bus 1, port 1. The path carries its /sys prefix: umockdev's text format wants it without,
    // hence the + 4 and substr (4) further on, while direct file access puts the testbed's root in
    // front.
    constexpr const char* sysfsDevice = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";

    /** The device descriptor and the one configuration descriptor, as sysfs lists them. */
    std::string descriptorsHex (const EmulatedUsbBus::Device& device)
    {
        // Multi-byte fields go low byte first, so vendor 0x1209 becomes 09 12. The configuration's
        // total length of 27 is its own 9 bytes plus two interface descriptors of 9, and must grow
        // with any descriptor added.
        const uint8_t bytes[] {
            // device: USB 2.0, class per interface, 64-byte control pipe, one configuration
            18, 1, 0x00, 0x02, 0, 0, 0, 64,
            (uint8_t) device.vendorId, (uint8_t) (device.vendorId >> 8),
            (uint8_t) device.productId, (uint8_t) (device.productId >> 8),
            (uint8_t) device.releaseNumber, (uint8_t) (device.releaseNumber >> 8),
            1, 2, 0, 1,
            // configuration 1: audio control and audio streaming interfaces, bus powered, 100 mA
            9, 2, 27, 0, 2, 1, 0, 0x80, 50,
            9, 4, 0, 0, 0, 1, 1, 0, 0,
            9, 4, 1, 0, 0, 1, 2, 0, 0,
        };

        static constexpr const char* digits = "0123456789abcdef";
        std::string hex;

        for (const auto byte : bytes)
        {
            // High digit first: 0x80 gives "80". The 45 bytes become 90 digits.
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }

        return hex;
    }

    // Four digits with leading zeros, as sysfs prints ids: 0x46d gives "046d". The fifth char
    // holds the terminating null.
    std::string hex4 (uint16_t value)
    {
        char text[5];
        std::snprintf (text, sizeof (text), "%04x", value);
        return text;
    }

    // Turns a failed umockdev call into an exception that carries its message, and frees the
    // error. Callers can pass one error pointer through several calls, since it stays null until a
    // call fails, and that failure throws.
    void check (bool succeeded, GError* error, const char* what)
    {
        if (succeeded)
            return;

        const std::string message = std::string (what) + ": " + (error != nullptr ? error->message : "failed");
        g_clear_error (&error);
        throw std::runtime_error (message);
    }
}

EmulatedUsbBus::EmulatedUsbBus()
    : testbed (umockdev_testbed_new()),
      handler (umockdev_ioctl_base_new())
{
    if (! umockdev_in_mock_environment())
        throw std::runtime_error ("the USB bus emulation needs the process to run under umockdev-wrapper");

    // The handler keeps a bare pointer to this object, so the object must stay at its address
    // until the destructor disconnects the signal.
    g_signal_connect (handler, "handle-ioctl", G_CALLBACK (onIoctl), this);

    auto* root = umockdev_testbed_get_root_dir (testbed);
    // The trailing slash matters: denyAccess() appends "001/005" and the like to this folder, and
    // openFiles() uses it as a prefix.
    nodeFolder = std::string (root) + "/dev/bus/usb/";
    g_free (root);
}

EmulatedUsbBus::~EmulatedUsbBus()
{
    // Unplugging comes first because it still needs the testbed. The signal is disconnected before
    // the members go, so that no ioctl reaches a half-destroyed object.
    if (attached)
        unplug();

    g_signal_handlers_disconnect_by_data (handler, this);

    // URBs that were submitted but never reaped still hold the reference submit() took.
    for (auto& held : urbs)
        g_object_unref (held.urb);

    g_object_unref (handler);
    g_object_unref (testbed);
}

void EmulatedUsbBus::plug (const Device& device)
{
    {
        const std::scoped_lock guard (lock);
        current = device;
        // Each plug takes a new address, as a real bus gives a returning device, so the node's
        // path changes too. The lock is released before nodePath(), which takes it again.
        ++address;
    }

    // For address 5 the node is bus/usb/001/005, DEVNUM is 005 with its zeros and the devnum
    // attribute is plain 5. An unconfigured device has an empty bConfigurationValue, not 0.
    const auto text = std::string ("P: ") + (sysfsDevice + 4) + "\n"
                    + "N: " + nodePath().substr (5) + "\n"
                    + "E: DEVNAME=" + nodePath() + "\n"
                    + "E: DEVTYPE=usb_device\n"
                    + "E: SUBSYSTEM=usb\n"
                    + "E: BUSNUM=001\n"
                    + "E: DEVNUM=" + nodePath().substr (nodePath().size() - 3) + "\n"
                    + "A: busnum=1\n"
                    + "A: devnum=" + std::to_string (deviceAddress()) + "\n"
                    + "A: speed=480\n"
                    + "A: idVendor=" + hex4 (device.vendorId) + "\n"
                    + "A: idProduct=" + hex4 (device.productId) + "\n"
                    + "A: bcdDevice=" + hex4 (device.releaseNumber) + "\n"
                    + "A: bConfigurationValue=" + (device.activeConfiguration != 0 ? std::to_string (device.activeConfiguration) : "") + "\n"
                    + "H: descriptors=" + descriptorsHex (device) + "\n";

    GError* error = nullptr;
    check (umockdev_testbed_add_from_string (testbed, text.c_str(), &error), error, "adding the device");

    // A device without an active configuration has no interfaces, so neither the interface's
    // folder nor a driver link is made.
    if (device.activeConfiguration != 0)
    {
        // The audio control interface of the active configuration, and the usb-audio driver's
        // link when it holds it, as sysfs shows them to everyone.
        const auto interface = std::string (sysfsDevice) + "/1-1:" + std::to_string (device.activeConfiguration) + ".0";
        const auto interfaceText = "P: " + interface.substr (4) + "\n"
                                 + "E: DEVTYPE=usb_interface\n"
                                 + "E: SUBSYSTEM=usb\n"
                                 + "A: bInterfaceNumber=00\n"
                                 + "A: bInterfaceClass=01\n"
                                 + "A: bInterfaceSubClass=01\n";
        check (umockdev_testbed_add_from_string (testbed, interfaceText.c_str(), &error), error, "adding its interface");

        if (device.kernelDriverOnInterface0)
            setDriverLink (interface, true);
    }

    check (umockdev_testbed_attach_ioctl (testbed, nodePath().c_str(), handler, &error), error, "emulating its node");

    // Set last: until the entries and the node's handler are in place, handle() answers ENODEV.
    const std::scoped_lock guard (lock);
    attached = true;
}

void EmulatedUsbBus::unplug()
{
    {
        // Cleared before anything is removed, so that a request arriving during the removal
        // already fails with ENODEV.
        const std::scoped_lock guard (lock);
        attached = false;
    }

    // The event goes out while the device is still in the testbed, since it is raised for that
    // path.
    umockdev_testbed_uevent (testbed, sysfsDevice, "remove");
    umockdev_testbed_remove_device (testbed, sysfsDevice);

    // umockdev leaves the interface's bus link behind, which would stop the device coming back.
    auto* root = umockdev_testbed_get_root_dir (testbed);
    const std::string top (root);
    g_free (root);
    std::error_code ignored;

    // The prefix with its colon matches interface links such as "1-1:1.0" but not the device's own
    // "1-1". If the folder is missing, the error code leaves the loop with nothing to do.
    for (const auto& link : std::filesystem::directory_iterator (top + "/sys/bus/usb/devices", ignored))
        if (link.path().filename().string().rfind ("1-1:", 0) == 0)
            std::filesystem::remove (link.path(), ignored);

    GError* error = nullptr;
    // The address changes only in plug(), so this still names the node that was attached there.
    check (umockdev_testbed_detach_ioctl (testbed, nodePath().c_str(), &error), error, "ending its node");
}

// Makes or removes the interface's "driver" link, which is how sysfs shows who holds it. Binding
// needs the interface's folder to exist and no link in it yet, otherwise the filesystem call
// throws; removing a link that is not there does nothing.
void EmulatedUsbBus::setDriverLink (const std::string& interface, bool bound)
{
    auto* root = umockdev_testbed_get_root_dir (testbed);
    const std::string top (root);
    g_free (root);
    std::error_code ignored;

    if (bound)
    {
        std::filesystem::create_directories (top + "/sys/bus/usb/drivers/snd-usb-audio");
        std::filesystem::create_directory_symlink (top + "/sys/bus/usb/drivers/snd-usb-audio", top + interface + "/driver");
    }
    else
    {
        std::filesystem::remove (top + interface + "/driver", ignored);
    }
}

// Configuration 1 gives a path ending in "1-1:1.0". The number is the one the device was plugged
// with: USBDEVFS_SETCONFIGURATION does not change it.
std::string EmulatedUsbBus::interfacePath() const
{
    const std::scoped_lock guard (lock);
    return std::string (sysfsDevice) + "/1-1:" + std::to_string (current.activeConfiguration) + ".0";
}

// The flag answers USBDEVFS_GETDRIVER and the link answers sysfs readers. Both change before the
// event is sent, so whoever looks on hearing it finds the driver in place.
void EmulatedUsbBus::bindDriver()
{
    const auto interface = interfacePath();

    {
        const std::scoped_lock guard (lock);
        current.kernelDriverOnInterface0 = true;
    }

    setDriverLink (interface, true);
    umockdev_testbed_uevent (testbed, interface.c_str(), "bind");
}

// Same order as bindDriver(): the flag and the link are gone before the event tells of it.
void EmulatedUsbBus::unbindDriver()
{
    const auto interface = interfacePath();

    {
        const std::scoped_lock guard (lock);
        current.kernelDriverOnInterface0 = false;
    }

    setDriverLink (interface, false);
    umockdev_testbed_uevent (testbed, interface.c_str(), "unbind");
}

// Needs a plugged device, because it changes the mode of the current node's file in the testbed.
void EmulatedUsbBus::denyAccess()
{
    const auto node = nodeFolder + nodePath().substr (std::string ("/dev/bus/usb/").size());

    if (::chmod (node.c_str(), 0) != 0)
        throw std::runtime_error ("cannot make the node unreadable");

    // Administrator rights read any file; give up the two that do so for the rest of this process.
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    // Version 3 of the interface splits the 64 capability bits over two structs. Both bits cleared
    // below lie in the first, and reading the sets beforehand keeps all the others as they were.
    __user_cap_data_struct capabilities[2] {};

    if (::syscall (SYS_capget, &header, capabilities) != 0)
        throw std::runtime_error ("cannot read the process's capabilities");

    capabilities[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));

    if (::syscall (SYS_capset, &header, capabilities) != 0)
        throw std::runtime_error ("cannot give up the capabilities that read any file");
}

// Applies to transfers submitted from now on; a URB already held keeps the outcome it was given.
void EmulatedUsbBus::answerControlTransfers (Answer newAnswer)
{
    const std::scoped_lock guard (lock);
    answer = newAnswer;
}

std::vector<EmulatedUsbBus::ControlTransfer> EmulatedUsbBus::controlTransfers() const
{
    const std::scoped_lock guard (lock);
    return transfers;
}

std::vector<unsigned int> EmulatedUsbBus::configurationsSet() const
{
    const std::scoped_lock guard (lock);
    return configurations;
}

// Counts refused requests too, since handle() logs a request before it looks whether the device is
// attached or the request is known.
int EmulatedUsbBus::requestCount (unsigned long request) const
{
    const std::scoped_lock guard (lock);
    return (int) std::count (requests.begin(), requests.end(), request);
}

int EmulatedUsbBus::openFiles() const
{
    // umockdev opens the node's file in the testbed for the caller and keeps it open as the
    // caller's descriptor, so the process's descriptors tell whether the device is open.
    int count = 0;
    std::error_code error;

    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd", error))
    {
        // A descriptor may close between the listing and this read; the error then leaves it out
        // of the count.
        const auto target = std::filesystem::read_symlink (entry.path(), error).string();

        if (! error && target.rfind (nodeFolder, 0) == 0)
            ++count;
    }

    return count;
}

int EmulatedUsbBus::deviceAddress() const
{
    const std::scoped_lock guard (lock);
    return address;
}

// Takes the lock through deviceAddress(), so callers release theirs first. Address 5 gives
// /dev/bus/usb/001/005.
std::string EmulatedUsbBus::nodePath() const
{
    char path[32];
    std::snprintf (path, sizeof (path), "/dev/bus/usb/001/%03d", deviceAddress());
    return path;
}

int EmulatedUsbBus::onIoctl (UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self)
{
    return static_cast<EmulatedUsbBus*> (self)->handle (client) ? TRUE : FALSE;
}

// Completes every request itself, with a result or an errno, and so returns true on each path.
bool EmulatedUsbBus::handle (UMockdevIoctlClient* client)
{
    const auto request = umockdev_ioctl_client_get_request (client);
    auto* argument = umockdev_ioctl_client_get_arg (client);
    // The request code itself encodes the size of the struct its argument points to.
    const auto size = (unsigned long) _IOC_SIZE (request);

    {
        // Held for this block only, because the cases below take the lock again.
        const std::scoped_lock guard (lock);
        requests.push_back (request);

        if (! attached)
        {
            umockdev_ioctl_client_complete (client, -1, ENODEV);
            return true;
        }
    }

    switch (request)
    {
        case USBDEVFS_GET_CAPABILITIES:
        {
            // Resolving follows the caller's pointer to the value behind it. Zero announces none
            // of the optional usbfs features.
            auto* capabilities = umockdev_ioctl_data_resolve (argument, 0, size, nullptr);
            *reinterpret_cast<uint32_t*> (capabilities->data) = 0;
            g_object_unref (capabilities);
            umockdev_ioctl_client_complete (client, 0, 0);
            return true;
        }

        case USBDEVFS_GETDRIVER:
        {
            auto* data = umockdev_ioctl_data_resolve (argument, 0, size, nullptr);
            auto* query = reinterpret_cast<usbdevfs_getdriver*> (data->data);
            bool held = false;

            {
                const std::scoped_lock guard (lock);
                // Interface 0 alone can be held; any other gets ENODATA, the kernel's answer for
                // an interface without a driver.
                held = query->interface == 0 && current.kernelDriverOnInterface0;
            }

            if (held)
                std::snprintf (query->driver, sizeof (query->driver), "snd-usb-audio");

            g_object_unref (data);
            umockdev_ioctl_client_complete (client, held ? 0 : -1, held ? 0 : ENODATA);
            return true;
        }

        case USBDEVFS_SETCONFIGURATION:
        {
            auto* data = umockdev_ioctl_data_resolve (argument, 0, size, nullptr);
            const auto value = *reinterpret_cast<unsigned int*> (data->data);
            g_object_unref (data);

            {
                const std::scoped_lock guard (lock);
                configurations.push_back (value);
            }

            // Readers of sysfs see the new value, but no interface entries are added or removed
            // for it.
            umockdev_testbed_set_attribute_int (testbed, sysfsDevice, "bConfigurationValue", (int) value);
            umockdev_ioctl_client_complete (client, 0, 0);
            return true;
        }

        case USBDEVFS_SUBMITURB:
            submit (client, argument, size);
            return true;

        // Both forms behave alike: with nothing finished, even the blocking one returns EAGAIN at
        // once.
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            reap (client, argument);
            return true;

        case USBDEVFS_DISCARDURB:
            discard (client, argument);
            return true;

        // Requests not listed above, claiming an interface among them, are refused as unknown.
        default:
            umockdev_ioctl_client_complete (client, -1, ENOTTY);
            return true;
    }
}

void EmulatedUsbBus::submit (UMockdevIoctlClient* client, UMockdevIoctlData* argument, unsigned long size)
{
    auto* urbData = umockdev_ioctl_data_resolve (argument, 0, size, nullptr);
    auto* urb = reinterpret_cast<usbdevfs_urb*> (urbData->data);

    // A control URB's buffer starts with the 8-byte setup packet, so a shorter one cannot be a
    // transfer.
    if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < 8)
    {
        g_object_unref (urbData);
        umockdev_ioctl_client_complete (client, -1, EINVAL);
        return;
    }

    auto* buffer = umockdev_ioctl_data_resolve (urbData, offsetof (usbdevfs_urb, buffer), (gsize) urb->buffer_length, nullptr);
    ControlTransfer transfer {};
    std::copy (buffer->data, buffer->data + 8, transfer.setup.begin());
    // What follows the setup packet: a buffer of 10 bytes leaves 2 of data. For a read, that is
    // whatever the caller's buffer held.
    transfer.data.assign (buffer->data + 8, buffer->data + urb->buffer_length);
    g_object_unref (buffer);

    {
        const std::scoped_lock guard (lock);
        transfers.push_back (transfer);
        // The list takes over the reference to urbData, released in reap() or the destructor. A
        // stalled transfer is reapable at once with -EPIPE; one never answered waits for
        // discard().
        urbs.push_back ({ urbData, answer == Answer::stall ? -EPIPE : 0, answer != Answer::never });
    }

    // Submitting succeeds even for a transfer that will stall: its failure shows in the status
    // when it is reaped.
    umockdev_ioctl_client_complete (client, 0, 0);
}

void EmulatedUsbBus::reap (UMockdevIoctlClient* client, UMockdevIoctlData* argument)
{
    HeldUrb done {};

    {
        const std::scoped_lock guard (lock);
        // The oldest finished URB goes first; unanswered ones ahead of it are passed over and stay
        // held.
        const auto ready = std::find_if (urbs.begin(), urbs.end(), [] (const HeldUrb& h) { return h.reapable; });

        if (ready == urbs.end())
        {
            umockdev_ioctl_client_complete (client, -1, EAGAIN);
            return;
        }

        done = *ready;
        urbs.erase (ready);
    }

    auto* urb = reinterpret_cast<usbdevfs_urb*> (done.urb->data);
    urb->status = done.status;
    // Counts data without the setup packet: 10 bytes give 2 on success, and a stalled or discarded
    // URB gives 0. The buffer's contents are left as they were.
    urb->actual_length = done.status == 0 ? urb->buffer_length - 8 : 0;

    // The argument points at the caller's pointer, which is set to the finished URB.
    auto* slot = umockdev_ioctl_data_resolve (argument, 0, sizeof (void*), nullptr);
    umockdev_ioctl_data_set_ptr (slot, 0, done.urb);
    umockdev_ioctl_client_complete (client, 0, 0);
    g_object_unref (slot);
    g_object_unref (done.urb);
}

void EmulatedUsbBus::discard (UMockdevIoctlClient* client, UMockdevIoctlData* argument)
{
    // Here the argument is the URB's address in the caller's memory, not a pointer to a struct to
    // read, so it is compared with the address each held URB came from.
    const auto target = *reinterpret_cast<const gulong*> (argument->data);
    const std::scoped_lock guard (lock);

    for (auto& held : urbs)
    {
        if (held.urb->client_addr == target && ! held.reapable)
        {
            // The URB stays in the list: the caller still has to reap it, and finds -ENOENT as its
            // status.
            held.status = -ENOENT;
            held.reapable = true;
            umockdev_ioctl_client_complete (client, 0, 0);
            return;
        }
    }

    // No such URB, or one already finished, which can be reaped but no longer cancelled.
    umockdev_ioctl_client_complete (client, -1, EINVAL);
}
