// The USB bus over devices that libusb lets go of or never lists. One whose node cannot be found
// (a sandbox without /dev/bus/usb; the test bed, which makes none): libusb lets go of it as soon
// as an open fails, as if it had been unplugged; the bus keeps it while sysfs shows it, so that
// the driver's route can carry the monitoring level once the driver binds, and lets it go when
// udev tells its removal. One whose descriptors cannot be read either: libusb never lists it; the
// bus announces it from sysfs, and its driver carries the level.
#include "unit/linux/LinuxTestSupport.h"

#include "platform/linux/usb/LibusbUsbBus.h"

namespace
{
    /** What the bus told, on the message thread. */
    struct Notifications
    {
        static void arrived (void* self, UsbIterator& iterator)   { take (self, iterator, static_cast<Notifications*> (self)->arrivals); }
        static void removed (void* self, UsbIterator& iterator)   { take (self, iterator, static_cast<Notifications*> (self)->removals); }

        static void take (void* self, UsbIterator& iterator, int& count)
        {
            auto& n = *static_cast<Notifications*> (self);

            while (const auto service = iterator.next())
            {
                ++count;
                n.latest = service;
            }
        }

        /** Registers for the microphone's removals and arrivals; the devices attached now. */
        std::shared_ptr<UsbIterator> listenTo (UsbBus& bus)
        {
            bus.addMatchingNotification (UsbNotification::terminated, BuildConstants::usbVendorId, BuildConstants::usbProductId, removed, this);
            return bus.addMatchingNotification (UsbNotification::firstMatch, BuildConstants::usbVendorId, BuildConstants::usbProductId, arrived, this);
        }

        int arrivals = 0;
        int removals = 0;
        UsbService latest = 0;
    };

    class LibusbWithoutNodeTest : public EmulatedKestrolaTest {};

    KestrolaTestbed::Options withoutDescriptors()
    {
        auto options = kestrolaIdentity();
        options.readableDescriptors = false;
        return options;
    }

    class UnreadableDescriptorsTest : public EmulatedKestrolaTest
    {
    protected:
        UnreadableDescriptorsTest() : EmulatedKestrolaTest (withoutDescriptors()) {}

        /** Sends the monitoring level's SET_CUR to unit 13, channel 1, as the channel does. */
        static IOReturn sendLevel (UsbDeviceInterface& device, unsigned short value)
        {
            uint8_t data[2] { (uint8_t) (value & 0xff), (uint8_t) (value >> 8) };
            UsbDeviceRequest request { 0x21, 0x01, 0x0201, 0x0d00, 2, data };
            return device.deviceRequest (request);
        }

        long monitorLevel()
        {
            return testbed.readState().at ("Mic Playback Volume").at (0);
        }
    };

    std::unique_ptr<UsbDeviceInterface> interfaceOf (UsbBus& bus, UsbService service)
    {
        std::unique_ptr<UsbPlugIn> plugIn;
        std::unique_ptr<UsbDeviceInterface> device;

        if (bus.createPlugIn (service, plugIn) == kIOReturnSuccess)
            plugIn->queryDeviceInterface (device);

        bus.releaseService (service);
        return device;
    }
}

TEST_F (LibusbWithoutNodeTest, ADeviceLibusbFailsToOpenStaysListedUntilUdevTellsItsRemoval)
{
    testbed.plugUsbDevice();

    Notifications told;
    LibusbUsbBus bus;
    auto attached = told.listenTo (bus);
    const auto service = attached->next();
    ASSERT_NE (service, 0u);

    // No driver holds it and its node is not there: the open fails, and libusb drops the device.
    auto first = interfaceOf (bus, service);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->open(), kIOReturnNoDevice);

    // The driver binds and makes the card: the device, still listed, is announced again, and
    // opens through the driver.
    testbed.addSoundCard();
    ASSERT_TRUE (waitUntil ([&] { return told.arrivals == 1; }, 8000)) << "the device libusb let go of was no longer listed";
    EXPECT_EQ (told.removals, 0);
    auto again = interfaceOf (bus, told.latest);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->open(), kIOReturnSuccess);
    again->close();

    // Unplugged, it goes.
    testbed.unplug();
    ASSERT_TRUE (waitUntil ([&] { return told.removals == 1; }, 8000)) << "the removal was not told";
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (told.arrivals, 1);
}

TEST_F (UnreadableDescriptorsTest, ADeviceLibusbCannotListIsAnnouncedFromSysfsAndItsDriverCarriesTheLevel)
{
    // Attached before the bus starts, and plugged while it runs: both ways it is announced.
    for (const bool attachedFirst : { true, false })
    {
        SCOPED_TRACE (attachedFirst ? "attached at start" : "plugged while the bus runs");

        if (attachedFirst)
            testbed.plug();

        Notifications told;
        LibusbUsbBus bus;
        auto attached = told.listenTo (bus);
        auto service = attached->next();

        if (! attachedFirst)
        {
            EXPECT_EQ (service, 0u);
            testbed.plug();
            // Its card comes with it, which announces it once more.
            ASSERT_TRUE (waitUntil ([&] { return told.arrivals >= 1; }, 8000)) << "the device was not announced";
            service = told.latest;
        }

        ASSERT_NE (service, 0u);
        EXPECT_EQ (bus.getServiceIdentity (service), "serial:KT2404000001");
        auto device = interfaceOf (bus, service);
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getDeviceVendor(), BuildConstants::usbVendorId);
        EXPECT_EQ (device->getDeviceProduct(), BuildConstants::usbProductId);
        EXPECT_EQ (device->getDeviceReleaseNumber(), 0);

        // As the channel opens and configures it: the configuration it is in is kept.
        uint8_t configurations = 0;
        UsbConfigurationDescriptor configuration {};
        ASSERT_EQ (device->open(), kIOReturnSuccess);
        EXPECT_EQ (device->getNumberOfConfigurations (configurations), kIOReturnSuccess);
        EXPECT_EQ (device->getConfigurationDescriptor (0, configuration), kIOReturnSuccess);
        EXPECT_EQ (configuration.bConfigurationValue, 1);
        EXPECT_EQ (device->setConfiguration (configuration.bConfigurationValue), kIOReturnSuccess);

        EXPECT_EQ (sendLevel (*device, 2816), kIOReturnSuccess);
        EXPECT_EQ (monitorLevel(), 44) << "11 dB in the driver's quarter steps";
        device->close();

        testbed.unplug();
        ASSERT_TRUE (waitUntil ([&] { return told.removals == 1; }, 8000)) << "the removal was not told";
    }
}
