#include "platform/linux/usb/LibusbDevice.h"

#include "platform/linux/usb/KernelMixerRoute.h"
#include "platform/linux/usb/LibusbSession.h"
#include "platform/linux/usb/UsbStatus.h"

#include <libusb.h>

namespace
{
    bool isClassRequestToInterface (const UsbDeviceRequest& request)
    {
        return (request.bmRequestType & 0x60) == LIBUSB_REQUEST_TYPE_CLASS
            && (request.bmRequestType & 0x1f) == LIBUSB_RECIPIENT_INTERFACE;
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
            if (handle != nullptr)
                return kIOReturnExclusiveAccess;

            return UsbStatus::fromLibusb (libusb_open (device, &handle));
        }

        IOReturn close() override
        {
            if (handle == nullptr)
                return kIOReturnNotOpen;

            libusb_close (handle);
            handle = nullptr;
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
            if (handle == nullptr)
                return kIOReturnNotOpen;

            // Setting the configuration the device is already in resets its interfaces on Linux,
            // which interrupts the audio the kernel driver is carrying.
            int active = 0;

            if (libusb_get_configuration (handle, &active) == LIBUSB_SUCCESS && active == configurationValue)
                return kIOReturnSuccess;

            return UsbStatus::fromLibusb (libusb_set_configuration (handle, configurationValue));
        }

        IOReturn deviceRequest (UsbDeviceRequest& request) override
        {
            if (handle == nullptr)
                return kIOReturnNotOpen;

            if (isClassRequestToInterface (request))
            {
                // The kernel refuses requests to an interface that its driver holds; the driver
                // itself can carry them.
                const auto held = libusb_kernel_driver_active (handle, request.wIndex & 0xff);

                if (held == 1)
                    return KernelMixerRoute::send (session->options.kernelMixer, location(), request);

                if (held < 0 && held != LIBUSB_ERROR_NOT_SUPPORTED)
                    return UsbStatus::fromLibusb (held);
            }

            return UsbStatus::fromLibusb (libusb_control_transfer (handle, request.bmRequestType, request.bRequest,
                                                                   request.wValue, request.wIndex,
                                                                   static_cast<unsigned char*> (request.pData),
                                                                   request.wLength, session->options.transferTimeoutMs));
        }

    private:
        KernelMixerDevice location() const
        {
            return { libusb_get_bus_number (device), libusb_get_device_address (device),
                     descriptor.idVendor, descriptor.idProduct };
        }

        std::shared_ptr<LibusbSession> session;
        libusb_device* const device;
        libusb_device_descriptor descriptor {};
        libusb_device_handle* handle = nullptr;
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
