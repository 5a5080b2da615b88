/*
 * Exercises the bus layer beneath the channel: registering for arrivals and departures, turning a
 * service into a device interface, and the references and open files each of these holds. A
 * registration returns an iterator over the devices already attached, while later ones come
 * through the callback, which drains its iterator into a Heard record. A service leads to a
 * plug-in and from there to the interface, after which the service can be released. Waiting runs
 * the message thread, on which the callbacks have to arrive.
 */
#include "unit/linux/usb/LibusbTestSupport.h"

#include "platform/linux/usb/UsbStatus.h"

namespace
{
    class LibusbBusTest : public LibusbTest
    {
    protected:
        /** The notifications one registration received, with the devices they carried. */
        struct Heard
        {
            int calls = 0;
            int offMessageThread = 0;
            std::vector<UsbService> services;

            static void callback (void* self, UsbIterator& iterator)
            {
                auto& heard = *static_cast<Heard*> (self);
                ++heard.calls;

                if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                    ++heard.offMessageThread;

                // A service of 0 marks the end of the iterator. Each service collected here still
                // has to be released by the test.
                while (const auto service = iterator.next())
                    heard.services.push_back (service);
            }
        };

        std::shared_ptr<UsbIterator> watch (UsbNotification kind, Heard& heard, int32_t productId = BuildConstants::usbProductId)
        {
            return bus->addMatchingNotification (kind, BuildConstants::usbVendorId, productId, Heard::callback, &heard);
        }

        // Returns null if either step fails, so callers check the result. The plug-in is destroyed
        // on return, and the interface has to work without it.
        std::unique_ptr<UsbDeviceInterface> interfaceOf (UsbService service)
        {
            std::unique_ptr<UsbPlugIn> plugIn;
            std::unique_ptr<UsbDeviceInterface> device;

            if (bus->createPlugIn (service, plugIn) == kIOReturnSuccess)
                plugIn->queryDeviceInterface (device);

            return device;
        }
    };
}

TEST_F (LibusbBusTest, ReportsTheDescriptorsOfAnAttachedDevice)
{
    EmulatedUsbBus::Device device;
    device.releaseNumber = 0x0102;
    emulated.plug (device);
    start();
    ASSERT_EQ (bus->openMasterPort(), kIOReturnSuccess);

    Heard heard;
    const auto attached = watch (UsbNotification::firstMatch, heard);
    const auto service = attached->next();
    ASSERT_NE (service, 0u);
    // The device was plugged before the registration, so it comes from the returned iterator, and
    // exactly once.
    EXPECT_EQ (attached->next(), 0u);

    auto usb = interfaceOf (service);
    ASSERT_NE (usb, nullptr);
    // Released while the interface is in use: the calls below must still answer from the interface
    // alone. The second release fails because the one reference is already gone.
    EXPECT_EQ (bus->releaseService (service), kIOReturnSuccess);
    EXPECT_EQ (bus->releaseService (service), kIOReturnError);

    EXPECT_EQ (usb->getDeviceVendor(), BuildConstants::usbVendorId);
    EXPECT_EQ (usb->getDeviceProduct(), BuildConstants::usbProductId);
    EXPECT_EQ (usb->getDeviceReleaseNumber(), 0x0102);

    uint8_t configurations = 0;
    EXPECT_EQ (usb->getNumberOfConfigurations (configurations), kIOReturnSuccess);
    EXPECT_EQ (configurations, 1);

    UsbConfigurationDescriptor descriptor {};
    // The argument is an index from 0, not the configuration's value, which is 1 here. That is why
    // index 1 is not found on a device with a single configuration. The attributes 0x80 mean bus
    // powered, and 50 stands for 100 mA, in units of 2 mA.
    ASSERT_EQ (usb->getConfigurationDescriptor (0, descriptor), kIOReturnSuccess);
    EXPECT_EQ (descriptor.bNumInterfaces, 2);
    EXPECT_EQ (descriptor.bConfigurationValue, 1);
    EXPECT_EQ (descriptor.bmAttributes, 0x80);
    EXPECT_EQ (descriptor.bMaxPower, 50);
    EXPECT_EQ (usb->getConfigurationDescriptor (1, descriptor), UsbStatus::notFound);

    // Nothing goes to the device before it is opened.
    uint8_t data[2] {};
    UsbDeviceRequest request { 0x21, 0x01, 0x0201, 0x0d00, 2, data };
    EXPECT_EQ (usb->setConfiguration (1), kIOReturnNotOpen);
    EXPECT_EQ (usb->deviceRequest (request), kIOReturnNotOpen);
    EXPECT_EQ (usb->close(), kIOReturnNotOpen);
    EXPECT_EQ (emulated.openFiles(), 0);
    EXPECT_TRUE (emulated.controlTransfers().empty());
}

TEST_F (LibusbBusTest, NotifiesOnlyTheRegistrationsOfTheDevicesIdentifiers)
{
    start();

    Heard arrivals, departures, otherProduct;
    // Nothing is attached yet, so both iterators start empty and whatever is heard later comes
    // from the callbacks.
    EXPECT_EQ (watch (UsbNotification::firstMatch, arrivals)->next(), 0u);
    EXPECT_EQ (watch (UsbNotification::terminated, departures)->next(), 0u);
    watch (UsbNotification::firstMatch, otherProduct, BuildConstants::usbProductId + 1);

    emulated.plug();
    // The arrival is waited for before the unplug, so that the two events cannot merge into a
    // device that came and went unseen.
    ASSERT_TRUE (waitUntil ([&] { return arrivals.calls == 1; }));
    emulated.unplug();
    ASSERT_TRUE (waitUntil ([&] { return departures.calls == 1; }));

    EXPECT_EQ (arrivals.services.size(), 1u);
    EXPECT_EQ (departures.services.size(), 1u);
    EXPECT_EQ (arrivals.offMessageThread + departures.offMessageThread, 0);
    EXPECT_EQ (otherProduct.calls, 0);

    // Each notification hands over a reference of its own, so both releases must succeed.
    for (const auto service : { arrivals.services[0], departures.services[0] })
        EXPECT_EQ (bus->releaseService (service), kIOReturnSuccess);
}

TEST_F (LibusbBusTest, RegisteringAgainReplacesTheEarlierRegistration)
{
    start();

    Heard heard;
    // The returned iterators are dropped at once. A call still has to arrive, so the bus must keep
    // the registration alive itself.
    watch (UsbNotification::firstMatch, heard);
    watch (UsbNotification::firstMatch, heard);

    emulated.plug();
    // Waits for at least one call rather than exactly one, so that a duplicate is reported by the
    // count below and not as a timeout.
    ASSERT_TRUE (waitUntil ([&] { return heard.calls >= 1; }));

    // Every notification of the arrival was posted before the first one ran.
    ASSERT_TRUE (runPostedMessages());

    EXPECT_EQ (heard.calls, 1);
    EXPECT_EQ (heard.services.size(), 1u);
}

TEST_F (LibusbBusTest, ReleasingAnInterfaceThatIsStillOpenClosesTheDevice)
{
    emulated.plug();
    start();

    Heard heard;
    const auto service = watch (UsbNotification::firstMatch, heard)->next();
    auto usb = interfaceOf (service);
    // Released before the null check, so the reference is given back even if the assertion ends
    // the test.
    bus->releaseService (service);
    ASSERT_NE (usb, nullptr);

    ASSERT_EQ (usb->open(), kIOReturnSuccess);
    // The refused second open must not leave another file open, hence the count of one.
    EXPECT_EQ (usb->open(), kIOReturnExclusiveAccess);
    EXPECT_EQ (emulated.openFiles(), 1);

    usb.reset();
    // Polled, because the file may be closed a little after the interface is destroyed.
    EXPECT_TRUE (waitUntil ([this] { return emulated.openFiles() == 0; }));
}

TEST_F (LibusbBusTest, AnUnknownServiceHasNoDevice)
{
    start();

    std::unique_ptr<UsbPlugIn> plugIn;
    // 0 is the end mark of an iterator and 77 was never handed out; both must fail without filling
    // in the plug-in.
    EXPECT_EQ (bus->createPlugIn (0, plugIn), kIOReturnNoDevice);
    EXPECT_EQ (bus->createPlugIn (77, plugIn), kIOReturnNoDevice);
    EXPECT_EQ (plugIn, nullptr);
    EXPECT_EQ (bus->releaseService (77), kIOReturnError);
}
