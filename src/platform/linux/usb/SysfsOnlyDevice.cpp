/*
 * Stands in for a USB device that libusb does not list, answering from its sysfs folder and
 * sending requests through the kernel driver's mixer. The plug-in hands out interfaces that each
 * keep their own open flag, and requests and configuration changes need that flag set. Attributes
 * are read afresh at each call, so the answers follow the device as it changes.
 */
#include "platform/linux/usb/SysfsOnlyDevice.h"

#include "platform/linux/DriverText.h"

#include "platform/TextNumbers.h"
#include "platform/linux/usb/KernelMixerRoute.h"
#include "platform/linux/usb/LibusbSession.h"
#include "platform/linux/usb/SysfsDriverLinks.h"
#include "platform/linux/usb/UsbStatus.h"

namespace
{
    /** A number sysfs shows in a file of the device's folder; trailing text ("100mA") is left out. */
    template <typename Number>
    std::optional<Number> attribute (const juce::File& folder, const char* name, int base = 10)
    {
        auto text = readDriverText (folder.getChildFile (name)).trim();
        // sysfs writes its hexadecimal attributes without a prefix, so "80" read in base 16 is
        // 128, where base 10 would give 80.
        text = text.initialSectionContainingOnly (base == 16 ? "0123456789abcdefABCDEF" : "0123456789");
        return TextNumbers::whole<Number> (text.toStdString(), base);
    }

    class SysfsOnlyDeviceInterface final : public UsbDeviceInterface
    {
    public:
        // The folder is built from the member, not from d, which has been moved from by then. This
        // relies on device being declared before folder.
        SysfsOnlyDeviceInterface (std::shared_ptr<LibusbSession> s, SysfsUsbDevice d)
            : session (std::move (s)), device (std::move (d)), folder (juce::String (device.syspath))
        {
        }

        uint16_t getDeviceVendor() override          { return device.vendorId; }
        uint16_t getDeviceProduct() override         { return device.productId; }
        uint16_t getDeviceReleaseNumber() override   { return attribute<uint16_t> (folder, "bcdDevice", 16).value_or (0); }

        IOReturn open() override
        {
            if (opened)
                return kIOReturnExclusiveAccess;

            // With no driver on the audio control interface there is no route for requests, so
            // opening fails here rather than at the first request.
            if (! SysfsDriverLinks::driverHoldsAudioControl (folder))
                return kIOReturnNoDevice;

            opened = true;
            return kIOReturnSuccess;
        }

        IOReturn close() override
        {
            if (! opened)
                return kIOReturnNotOpen;

            opened = false;
            return kIOReturnSuccess;
        }

        IOReturn getNumberOfConfigurations (uint8_t& count) override
        {
            const auto configurations = attribute<uint8_t> (folder, "bNumConfigurations");
            // The count is written even on failure, as 0.
            count = configurations.value_or (0);
            return configurations ? kIOReturnSuccess : kIOReturnNoDevice;
        }

        /** Only the active configuration is in sysfs: it stands for every index. */
        IOReturn getConfigurationDescriptor (uint8_t, UsbConfigurationDescriptor& result) override
        {
            const auto value = attribute<uint8_t> (folder, "bConfigurationValue");

            if (! value)
                return kIOReturnNoDevice;

            // Only the configuration value is required; the other fields fall back to 0. sysfs
            // shows power in mA and the descriptor counts in units of 2 mA, so "100mA" becomes 50.
            result = { attribute<uint8_t> (folder, "bNumInterfaces").value_or (0), *value,
                       attribute<uint8_t> (folder, "bmAttributes", 16).value_or (0),
                       (uint8_t) (attribute<int> (folder, "bMaxPower").value_or (0) / 2) };
            return kIOReturnSuccess;
        }

        // Changes nothing on the device. If sysfs shows no configuration value, the comparison
        // fails for each value asked for, and the answer is exclusive access.
        IOReturn setConfiguration (uint8_t configurationValue) override
        {
            if (! opened)
                return kIOReturnNotOpen;

            // The configuration the device is in needs nothing; another needs the device itself.
            return attribute<int> (folder, "bConfigurationValue") == (int) configurationValue ? kIOReturnSuccess : kIOReturnExclusiveAccess;
        }

        IOReturn deviceRequest (UsbDeviceRequest& request) override
        {
            if (! opened)
                return kIOReturnNotOpen;

            // The low byte of wIndex is the interface number and the high byte the unit: 0x0200
            // means unit 2 on interface 0. The driver is looked up again for each request because
            // it may have been unbound since open.
            if (! SysfsDriverLinks::isClassRequestToInterface (request) || ! SysfsDriverLinks::driverHolds (folder, request.wIndex & 0xff))
                return kIOReturnNoDevice;

            const auto status = KernelMixerRoute::send (session->options.kernelMixer,
                                                        { device.busNumber, device.deviceAddress, device.vendorId, device.productId }, request);

            // As for a device libusb lists: the card may not be ready yet.
            if (status != kIOReturnSuccess && status != UsbStatus::unsupported)
                session->announceAgainLater (device.busNumber, device.deviceAddress);

            // The caller gets the failure as it is, even when a new announcement has been
            // arranged; the request itself is not repeated here.
            return status;
        }

    private:
        std::shared_ptr<LibusbSession> session;
        const SysfsUsbDevice device;
        const juce::File folder;
        bool opened = false;
    };
}

SysfsOnlyPlugIn::SysfsOnlyPlugIn (std::shared_ptr<LibusbSession> s, SysfsUsbDevice d)
    : session (std::move (s)), device (std::move (d))
{
}

IOReturn SysfsOnlyPlugIn::queryDeviceInterface (std::unique_ptr<UsbDeviceInterface>& result)
{
    // Each query makes a separate interface with its own copy of the device and its own open flag,
    // so opening one does not mark another as open.
    result = std::make_unique<SysfsOnlyDeviceInterface> (session, device);
    return kIOReturnSuccess;
}
