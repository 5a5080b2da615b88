#include "device/UsbControlChannel.h"

#include "device/Microphones.h"
#include "platform/Platform.h"

#include <BuildConstants.h>
#include <cstdio>

std::unique_ptr<UsbDeviceInterface> gUSBdevice;

namespace
{
    // The notification iterators; shared with the bus so that they stay valid whichever backend runs.
    std::shared_ptr<UsbIterator> gRawAddedIter;
    std::shared_ptr<UsbIterator> gRawRemovedIter;

    /** The identity of the microphone the channel serves: the held device's, or the one it was
        last tied to (empty when the bus cannot tell microphones apart). */
    std::string channelIdentity;

    /** Kept from a failed request until a device is taken again, so that what the panel sees
        can say that its level stopped reaching the microphone, and since when. */
    std::optional<UsbChannelFailure> latestFailure;

    void closeHeldDevice()
    {
        if (gUSBdevice != nullptr)
        {
            gUSBdevice->close();
            gUSBdevice.reset();
        }
    }

    /** Whether a device of this identity may serve the panel: the one it follows, or any while
        it follows none yet or the bus cannot tell. */
    bool servesShownMicrophone (const std::string& identity)
    {
        const auto followed = followedMicrophone();
        return ! followed.has_value() || identity.empty() || identity == followed->toStdString();
    }

    bool configureDevice (UsbDeviceInterface& device)
    {
        uint8_t configurations = 0;

        // A count of zero is refused because the descriptor at index 0 is read next.
        if (device.getNumberOfConfigurations (configurations) != kIOReturnSuccess || configurations == 0)
            return false;

        UsbConfigurationDescriptor descriptor {};

        if (const auto status = device.getConfigurationDescriptor (0, descriptor); status != kIOReturnSuccess)
        {
            std::printf ("Couldn’t get configuration descriptor for index %d (err = %08x)\n", 0, status);
            return false;
        }

        // The device is selected by the value in its descriptor, which need not equal the index 0
        // used to fetch it.
        if (const auto status = device.setConfiguration (descriptor.bConfigurationValue); status != kIOReturnSuccess)
        {
            std::printf ("Couldn’t set configuration to value %d (err = %08x)\n", descriptor.bConfigurationValue, status);
            return false;
        }

        return true;
    }

    /** Everything between the device reference and an open, configured interface; null when a step fails. */
    std::unique_ptr<UsbDeviceInterface> openAndConfigure (UsbService service)
    {
        auto& bus = Platform::usbBus();
        std::unique_ptr<UsbPlugIn> plugIn;
        const auto plugInStatus = bus.createPlugIn (service, plugIn);
        // Given back right after its only use, whether or not the plug-in was created, so the
        // early returns below need not release it.
        bus.releaseService (service);

        if (plugInStatus != kIOReturnSuccess || plugIn == nullptr)
        {
            std::printf ("Unable to create a plug-in (%08x)\n", plugInStatus);
            return {};
        }

        std::unique_ptr<UsbDeviceInterface> device;
        const auto interfaceStatus = plugIn->queryDeviceInterface (device);
        plugIn.reset();

        if (interfaceStatus != kIOReturnSuccess || device == nullptr)
        {
            std::printf ("Couldn’t create a device interface (%08x)\n", interfaceStatus);
            return {};
        }

        const int vendor = device->getDeviceVendor();
        const int product = device->getDeviceProduct();

        // The release number must be 0 as well. The device is not open yet, so returning here
        // needs no close.
        if (vendor != BuildConstants::usbVendorId || product != BuildConstants::usbProductId || device->getDeviceReleaseNumber() != 0)
        {
            std::printf ("Found unwanted device (vendor = %d, product = %d)\n", vendor, product);
            return {};
        }

        std::printf ("Found device (vendor = %d, product = %d, release = %d)\n", BuildConstants::usbVendorId, BuildConstants::usbProductId, 0);

        if (const auto status = device->open(); status != kIOReturnSuccess)
        {
            std::printf ("Unable to open device: %08x\n", status);
            return {};
        }

        // From here on the device is open, so this failure path has to close it before the
        // interface is destroyed.
        if (! configureDevice (*device))
        {
            // configureDevice tells only success or failure, so a fixed -1 is printed, which
            // appears as ffffffff.
            std::printf ("Unable to configure device: %08x\n", static_cast<unsigned int> (-1));
            device->close();
            return {};
        }

        return device;
    }
}

void RawDeviceAdded (void*, UsbIterator& iterator)
{
    std::printf ("Raw Device Added called....\n");

    while (const auto service = iterator.next())
    {
        auto identity = Platform::usbBus().getServiceIdentity (service);

        // Another microphone than the one shown is not even opened: opening configures it.
        if (! servesShownMicrophone (identity))
        {
            Platform::usbBus().releaseService (service);
            continue;
        }

        if (auto device = openAndConfigure (service))
        {
            // A second acceptable device replaces the first, which must not stay open behind it.
            closeHeldDevice();
            gUSBdevice = std::move (device);
            latestFailure.reset();

            if (! identity.empty())
                channelIdentity = std::move (identity);
        }
    }
}

void RawDeviceRemoved (void*, UsbIterator& iterator)
{
    std::printf ("Raw Device Removed called....\n");

    // Only the held device's own removal closes it; a removal the bus cannot tell apart may be it.
    bool heldDeviceWent = true;
    bool first = true;

    while (const auto service = iterator.next())
    {
        const auto identity = Platform::usbBus().getServiceIdentity (service);

        if (std::exchange (first, false))
            heldDeviceWent = false;

        if (identity.empty() || identity == channelIdentity)
            heldDeviceWent = true;

        if (const auto status = Platform::usbBus().releaseService (service); status != kIOReturnSuccess)
            std::printf ("Couldn’t release raw device object: %08x\n", status);
    }

    if (heldDeviceWent)
        closeHeldDevice();
}

void followUsbDeviceOfShownMicrophone()
{
    const auto followed = followedMicrophone();

    if (! followed.has_value() || followed->toStdString() == channelIdentity)
        return;

    hw_openUsbChannel();
    channelIdentity = followed->toStdString();
}

void hw_openUsbChannel()
{
    // Takes pending removals from the old iterator before it is replaced below.
    hw_closeUsbChannel();

    auto& bus = Platform::usbBus();

    if (const auto status = bus.openMasterPort(); status != kIOReturnSuccess)
    {
        std::printf ("ERR: Couldn’t create a master I/O Kit port(%08x)\n", status);
        return;
    }

    // Removal comes first because its handler closes the held device: run after the arrival
    // handler, it would close the device just opened.
    gRawRemovedIter = bus.addMatchingNotification (UsbNotification::terminated, BuildConstants::usbVendorId,
                                                   BuildConstants::usbProductId, RawDeviceRemoved, nullptr);
    // In I/O Kit a notification is armed only once its iterator has been emptied, so the handler
    // is run by hand here and again for arrivals, where it also picks up a device already
    // attached.
    RawDeviceRemoved (nullptr, *gRawRemovedIter);

    gRawAddedIter = bus.addMatchingNotification (UsbNotification::firstMatch, BuildConstants::usbVendorId,
                                                 BuildConstants::usbProductId, RawDeviceAdded, nullptr);
    RawDeviceAdded (nullptr, *gRawAddedIter);

    bus.releaseMasterPort();
}

void hw_closeUsbChannel()
{
    closeHeldDevice();
    channelIdentity.clear();

    // A channel closed on purpose, to go or to serve another microphone, has failed at nothing.
    latestFailure.reset();

    UsbIterator nothingPending;
    RawDeviceRemoved (nullptr, gRawRemovedIter != nullptr ? *gRawRemovedIter : nothingPending);
}

uint32_t sendMonitoringVolume (unsigned char channel, unsigned short value)
{
    if (gUSBdevice == nullptr)
        return kIOReturnNoDevice;

    const auto wValue = (uint16_t) (0x0200 | channel);
    uint8_t data[2] { (uint8_t) (value & 0xff), (uint8_t) (value >> 8) };

    std::printf ("WriteToDevice  add 0x%X   val: 0x%X-%X\n", wValue, data[0], data[1]);

    UsbDeviceRequest request { 0x21, 0x01, wValue, 0x0d00, 2, data };
    const auto status = gUSBdevice->deviceRequest (request);

    if (status == kIOReturnSuccess)
        return kIOReturnSuccess;

    std::printf ("WriteToDevice reset returned err 0x%x\n", status);
    latestFailure = UsbChannelFailure { status, juce::Time::getCurrentTime() };
    closeHeldDevice();
    std::printf ("Unable to send to device: %08x\n", status);
    return status;
}

uint32_t sendMonitoringLevel (unsigned short value)
{
    const auto first = sendMonitoringVolume (1, value);
    return first == kIOReturnSuccess ? sendMonitoringVolume (2, value) : first;
}

std::optional<UsbChannelFailure> usbChannelFailure()
{
    return latestFailure;
}
