/*
 * Reads USB devices out of udev's view of sysfs and derives microphone identities from where they
 * sit. The lookups share one enumeration helper, which lists the usb_device entries, describes
 * each and passes the description to a callback before letting go of the udev handle. Descriptions
 * own copies of their text, so they outlive the handles. An identity depends on the other attached
 * devices with the same vendor and product, so it is worked out from a list of those present.
 */
#include "platform/linux/UsbDevicePlaces.h"

#include "platform/TextNumbers.h"

#include <libudev.h>

namespace
{
    std::string attribute (udev_device* device, const char* name)
    {
        const auto* value = udev_device_get_sysattr_value (device, name);
        return value != nullptr ? juce::String::fromUTF8 (value).trim().toStdString() : std::string();
    }

    /** Calls found for each usb_device the enumeration, with its matches added, lists. */
    template <typename Found>
    void forEachUsbDevice (udev* context, const std::vector<std::pair<const char*, std::string>>& attributes, Found&& found)
    {
        auto* enumerate = context != nullptr ? udev_enumerate_new (context) : nullptr;

        if (enumerate == nullptr)
            return;

        udev_enumerate_add_match_subsystem (enumerate, "usb");
        udev_enumerate_add_match_property (enumerate, "DEVTYPE", "usb_device");

        for (const auto& [name, value] : attributes)
            udev_enumerate_add_match_sysattr (enumerate, name, value.c_str());

        udev_enumerate_scan_devices (enumerate);
        udev_list_entry* entry = nullptr;

        udev_list_entry_foreach (entry, udev_enumerate_get_list_entry (enumerate))
        {
            // A device unplugged since the scan gives null here and is passed over. The entry's
            // name belongs to the enumerator, which is why that is released only after the loop.
            if (auto* device = udev_device_new_from_syspath (context, udev_list_entry_get_name (entry)))
            {
                if (auto described = UsbDevicePlaces::describe (device))
                    found (std::move (*described));

                udev_device_unref (device);
            }
        }

        udev_enumerate_unref (enumerate);
    }

    // sysfs writes these ids as four lowercase hexadecimal digits, and the match compares text, so
    // 0x5e has to become "005e" to be found.
    std::string hex4 (uint16_t value)
    {
        return juce::String::toHexString ((int) value).paddedLeft ('0', 4).toStdString();
    }
}

std::optional<SysfsUsbDevice> UsbDevicePlaces::describe (udev_device* usbDevice)
{
    const auto* devtype = udev_device_get_devtype (usbDevice);

    if (devtype == nullptr || std::string (devtype) != "usb_device")
        return std::nullopt;

    const auto vendor = TextNumbers::whole<uint16_t> (attribute (usbDevice, "idVendor"), 16);
    const auto product = TextNumbers::whole<uint16_t> (attribute (usbDevice, "idProduct"), 16);

    // Without both ids the device cannot be assigned to a kind, so it is dropped, while a missing
    // bus number or address below merely becomes 0.
    if (! vendor || ! product)
        return std::nullopt;

    SysfsUsbDevice device;
    // udev owns the returned text and frees it with the device; the assignment copies it.
    device.syspath = udev_device_get_syspath (usbDevice);
    device.vendorId = *vendor;
    device.productId = *product;
    device.busNumber = TextNumbers::whole<int> (attribute (usbDevice, "busnum")).value_or (0);
    device.deviceAddress = TextNumbers::whole<int> (attribute (usbDevice, "devnum")).value_or (0);
    device.place.serial = juce::String::fromUTF8 (attribute (usbDevice, "serial").c_str());
    device.place.portPath = juce::String::fromUTF8 (udev_device_get_sysname (usbDevice));
    return device;
}

std::vector<SysfsUsbDevice> UsbDevicePlaces::attached (udev* context, uint16_t vendorId, uint16_t productId)
{
    std::vector<SysfsUsbDevice> devices;

    forEachUsbDevice (context, { { "idVendor", hex4 (vendorId) }, { "idProduct", hex4 (productId) } }, [&] (SysfsUsbDevice device)
    {
        // The match is on the attribute's text; the numbers decide.
        if (device.vendorId == vendorId && device.productId == productId)
            devices.push_back (std::move (device));
    });

    return devices;
}

// With no attribute matches the enumeration is narrowed only by subsystem and device type, so hubs
// and other devices with readable ids are listed too.
std::vector<SysfsUsbDevice> UsbDevicePlaces::attachedAll (udev* context)
{
    std::vector<SysfsUsbDevice> devices;
    forEachUsbDevice (context, {}, [&] (SysfsUsbDevice device) { devices.push_back (std::move (device)); });
    return devices;
}

std::optional<SysfsUsbDevice> UsbDevicePlaces::atAddress (udev* context, int busNumber, int deviceAddress)
{
    std::optional<SysfsUsbDevice> found;

    // The enumeration has no early exit, so each device is described even after a match. Bus
    // number and address must both agree, since addresses repeat from one bus to another.
    forEachUsbDevice (context, {}, [&] (SysfsUsbDevice device)
    {
        if (device.busNumber == busNumber && device.deviceAddress == deviceAddress)
            found = std::move (device);
    });

    return found;
}

// This enumerates the bus on each call; a caller that already holds a list can use identityAmong
// and have several devices judged against the same state.
juce::String UsbDevicePlaces::identityOf (udev* context, const SysfsUsbDevice& device)
{
    return identityAmong (device, attached (context, device.vendorId, device.productId));
}

juce::String UsbDevicePlaces::identityAmong (const SysfsUsbDevice& device, const std::vector<SysfsUsbDevice>& attachedNow)
{
    // Only places of the same vendor and product are compared, so an unrelated device with the
    // same serial number has no influence on the identity.
    std::vector<UsbPlace> present;

    for (const auto& other : attachedNow)
        if (other.vendorId == device.vendorId && other.productId == device.productId)
            present.push_back (other.place);

    // Asked about a device that went meanwhile, it is still one of those present.
    if (std::find (present.begin(), present.end(), device.place) == present.end())
        present.push_back (device.place);

    return microphoneIdentity (device.place, present);
}
