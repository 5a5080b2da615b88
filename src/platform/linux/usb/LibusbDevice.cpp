#include "platform/linux/usb/LibusbDevice.h"

#include "platform/TextNumbers.h"
#include "platform/linux/DriverText.h"
#include "platform/linux/usb/KernelMixerRoute.h"
#include "platform/linux/usb/LibusbSession.h"
#include "platform/linux/usb/SysfsDriverLinks.h"
#include "platform/linux/usb/UsbStatus.h"

#include <juce_core/juce_core.h>
#include <libusb.h>

#include <iterator>

namespace
{
    /** The device's folder in sysfs, which everyone may read. */
    juce::File sysfsFolder (libusb_device* device)
    {
        uint8_t ports[8] {};
        const auto count = libusb_get_port_numbers (device, ports, (int) std::size (ports));

        if (count <= 0)
            return {};

        juce::String name (libusb_get_bus_number (device));

        for (int i = 0; i < count; ++i)
            name << (i == 0 ? "-" : ".") << (int) ports[i];

        return juce::File ("/sys/bus/usb/devices").getChildFile (name);
    }

    class LibusbDeviceInterface final : public UsbDeviceInterface
    {
    public:
        /** Takes over one reference to the device. */
        LibusbDeviceInterface (std::shared_ptr<LibusbSession> s, libusb_device* d)
            : session (std::move (s)), device (d)
        {
            libusb_get_device_descriptor (device, &descriptor);
        }

        ~LibusbDeviceInterface() override
        {
            // Releasing an interface that is still open must not leave its file open.
            if (handle != nullptr)
                libusb_close (handle);

            libusb_unref_device (device);
        }

        uint16_t getDeviceVendor() override          { return descriptor.idVendor; }
        uint16_t getDeviceProduct() override         { return descriptor.idProduct; }
        uint16_t getDeviceReleaseNumber() override   { return descriptor.bcdDevice; }

        IOReturn open() override
        {
            if (handle != nullptr || openThroughDriver)
                return kIOReturnExclusiveAccess;

            // While the sound driver holds the audio control interface, the requests go to it
            // and the device itself is not opened: that needs no access to its node.
            if (SysfsDriverLinks::driverHoldsAudioControl (sysfsFolder (device)))
            {
                openThroughDriver = true;
                return kIOReturnSuccess;
            }

            return UsbStatus::fromLibusb (libusb_open (device, &handle));
        }

        IOReturn close() override
        {
            if (handle == nullptr && ! openThroughDriver)
                return kIOReturnNotOpen;

            if (handle != nullptr)
                libusb_close (handle);

            handle = nullptr;
            openThroughDriver = false;
            return kIOReturnSuccess;
        }

        IOReturn getNumberOfConfigurations (uint8_t& count) override
        {
            count = descriptor.bNumConfigurations;
            return kIOReturnSuccess;
        }

        IOReturn getConfigurationDescriptor (uint8_t index, UsbConfigurationDescriptor& result) override
        {
            libusb_config_descriptor* configuration = nullptr;

            if (const auto error = libusb_get_config_descriptor (device, index, &configuration); error < 0)
                return UsbStatus::fromLibusb (error);

            result = { configuration->bNumInterfaces, configuration->bConfigurationValue,
                       configuration->bmAttributes, configuration->MaxPower };
            libusb_free_config_descriptor (configuration);
            return kIOReturnSuccess;
        }

        IOReturn setConfiguration (uint8_t configurationValue) override
        {
            if (handle == nullptr && ! openThroughDriver)
                return kIOReturnNotOpen;

            // Setting the configuration the device is already in resets its interfaces on Linux,
            // which interrupts the audio the kernel driver is carrying. sysfs tells without the device.
            const auto inSysfs = readDriverText (sysfsFolder (device).getChildFile ("bConfigurationValue")).trim();

            if (TextNumbers::whole<int> (inSysfs.toStdString()) == (int) configurationValue)
                return kIOReturnSuccess;

            if (const auto status = openHandle(); status != kIOReturnSuccess)
                return status;

            int active = 0;

            if (libusb_get_configuration (handle, &active) == LIBUSB_SUCCESS && active == configurationValue)
                return kIOReturnSuccess;

            return UsbStatus::fromLibusb (libusb_set_configuration (handle, configurationValue));
        }

        IOReturn deviceRequest (UsbDeviceRequest& request) override
        {
            if (handle == nullptr && ! openThroughDriver)
                return kIOReturnNotOpen;

            // The kernel refuses requests to an interface that its driver holds; the driver
            // itself can carry them.
            if (SysfsDriverLinks::isClassRequestToInterface (request) && SysfsDriverLinks::driverHolds (sysfsFolder (device), request.wIndex & 0xff))
            {
                const auto status = KernelMixerRoute::send (session->options.kernelMixer, location(), request);

                // The driver holds the interface but its card is not listed or cannot be opened
                // yet (the driver is still setting it up, or access is not granted yet): the
                // device is announced again shortly, so that a channel that drops it takes it
                // back once the way is ready.
                if (status != kIOReturnSuccess && status != UsbStatus::unsupported)
                    session->announceAgainLater (libusb_get_bus_number (device), libusb_get_device_address (device));

                return status;
            }

            if (const auto status = openHandle(); status != kIOReturnSuccess)
                return status;

            return UsbStatus::fromLibusb (libusb_control_transfer (handle, request.bmRequestType, request.bRequest,
                                                                   request.wValue, request.wIndex,
                                                                   static_cast<unsigned char*> (request.pData),
                                                                   request.wLength, session->options.transferTimeoutMs));
        }

    private:
        /** The device opened with libusb, for what no driver carries. */
        IOReturn openHandle()
        {
            return handle != nullptr ? kIOReturnSuccess : UsbStatus::fromLibusb (libusb_open (device, &handle));
        }

        KernelMixerDevice location() const
        {
            return { libusb_get_bus_number (device), libusb_get_device_address (device),
                     descriptor.idVendor, descriptor.idProduct };
        }

        std::shared_ptr<LibusbSession> session;
        libusb_device* const device;
        libusb_device_descriptor descriptor {};
        libusb_device_handle* handle = nullptr;
        bool openThroughDriver = false;
    };
}

LibusbPlugIn::LibusbPlugIn (std::shared_ptr<LibusbSession> s, libusb_device* d)
    : session (std::move (s)), device (d)
{
}

LibusbPlugIn::~LibusbPlugIn()
{
    libusb_unref_device (device);
}

IOReturn LibusbPlugIn::queryDeviceInterface (std::unique_ptr<UsbDeviceInterface>& result)
{
    result = std::make_unique<LibusbDeviceInterface> (session, libusb_ref_device (device));
    return kIOReturnSuccess;
}
