/*
 * Answers questions about a USB device's kernel drivers by reading its sysfs folder: it takes the
 * active configuration, finds the interface folders named after it and looks for their driver
 * link. Nothing is cached, so an answer holds only for the moment of the call.
 */
#include "platform/linux/usb/SysfsDriverLinks.h"

#include "platform/linux/DriverText.h"

namespace
{
    constexpr uint8_t requestTypeMask = 0x60;
    constexpr uint8_t classRequest = 0x20;
    constexpr uint8_t recipientMask = 0x1f;
    constexpr uint8_t toInterface = 0x01;
}

bool SysfsDriverLinks::driverHolds (const juce::File& device, int interfaceNumber)
{
    const auto configuration = readDriverText (device.getChildFile ("bConfigurationValue")).trim();

    // An unconfigured device has no number here; without one no interface folder can be named, so
    // no driver holds it.
    if (configuration.isEmpty() || ! configuration.containsOnly ("0123456789"))
        return false;

    // For device 1-2 in configuration 1, interface 0 is the folder 1-2:1.0.
    const auto interface = device.getChildFile (device.getFileName() + ":" + configuration + "." + juce::String (interfaceNumber));
    return interface.getChildFile ("driver").exists();
}

bool SysfsDriverLinks::driverHoldsAudioControl (const juce::File& device)
{
    return audioControlDriver (device).isNotEmpty();
}

juce::String SysfsDriverLinks::audioControlDriver (const juce::File& device)
{
    const auto configuration = readDriverText (device.getChildFile ("bConfigurationValue")).trim();

    for (const auto& interface : device.findChildFiles (juce::File::findDirectories, false, device.getFileName() + ":" + configuration + ".*"))
    {
        // Class 01 with subclass 01 is USB audio control. The first such interface decides, bound
        // or not.
        if (readDriverText (interface.getChildFile ("bInterfaceClass")).trim() == "01"
            && readDriverText (interface.getChildFile ("bInterfaceSubClass")).trim() == "01")
        {
            // The link leads to the driver's folder, which bears its name; sysfs writes it relative.
            const auto link = interface.getChildFile ("driver");
            return link.exists() ? link.getNativeLinkedTarget().fromLastOccurrenceOf ("/", false, false) : juce::String();
        }
    }

    return {};
}

bool SysfsDriverLinks::isClassRequestToInterface (const UsbDeviceRequest& request)
{
    // The direction bit is left out of both masks, so 0x21 (set) and 0xa1 (get) both pass, while
    // 0x22, addressed to an endpoint, does not.
    return (request.bmRequestType & requestTypeMask) == classRequest && (request.bmRequestType & recipientMask) == toInterface;
}
