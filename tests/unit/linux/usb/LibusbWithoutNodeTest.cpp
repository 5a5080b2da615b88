// libusb over a USB device whose node cannot be found (a sandbox without /dev/bus/usb; the test
// bed, which makes none): libusb lets go of such a device as soon as an open fails, as if it had
// been unplugged. The bus keeps it while sysfs shows it, so that the driver's route can carry the
// monitoring level once the driver binds, and lets it go when udev tells its removal.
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

        int arrivals = 0;
        int removals = 0;
        UsbService latest = 0;
    };

    class LibusbWithoutNodeTest : public EmulatedKestrolaTest {};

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
    bus.addMatchingNotification (UsbNotification::terminated, BuildConstants::usbVendorId, BuildConstants::usbProductId,
                                 Notifications::removed, &told);
    auto attached = bus.addMatchingNotification (UsbNotification::firstMatch, BuildConstants::usbVendorId, BuildConstants::usbProductId,
                                                 Notifications::arrived, &told);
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
