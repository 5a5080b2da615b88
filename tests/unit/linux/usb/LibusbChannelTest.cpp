/*
 * Runs the whole channel over libusb against the emulated device, with no kernel driver on its
 * control interface, so levels travel as control transfers. Each test checks three sides of the
 * same action: the lines printed, the status returned, and what the bus recorded. The global
 * gUSBdevice shows whether the channel holds a device; it is set when one is opened and cleared by
 * a failed request or an unplug. Arrivals and departures after opening are handled only while the
 * test waits, since that is when messages run.
 */
#include "unit/linux/usb/LibusbTestSupport.h"

#include "platform/linux/usb/UsbStatus.h"

using namespace ChannelLines;

namespace
{
    // Printed by every opening of the channel, even with nothing attached. The lines about a
    // device that is found follow it.
    const juce::String opening = removed + removed + added;

    class LibusbChannelTest : public LibusbTest {};
}

TEST_F (LibusbChannelTest, TakesTheAttachedDeviceOpenWithoutSettingItsActiveConfigurationAgain)
{
    emulated.plug();
    start();

    EXPECT_EQ (openChannel(), opening + found());
    EXPECT_NE (gUSBdevice, nullptr);
    EXPECT_EQ (emulated.openFiles(), 1);
    // The device comes up with configuration 1 active. Setting it again would act as a light reset
    // of the device, so no such request may appear.
    EXPECT_TRUE (emulated.configurationsSet().empty());
}

TEST_F (LibusbChannelTest, SetsTheFirstConfigurationOfAnUnconfiguredDevice)
{
    EmulatedUsbBus::Device unconfigured;
    unconfigured.activeConfiguration = 0;
    emulated.plug (unconfigured);
    start();

    EXPECT_EQ (openChannel(), opening + found());
    EXPECT_NE (gUSBdevice, nullptr);
    // The request carries the configuration's value, 1, not its index, 0.
    EXPECT_EQ (emulated.configurationsSet(), std::vector<unsigned int> { 1 });
}

TEST_F (LibusbChannelTest, SendsTheMonitoringLevelAsSetCurOfUnit13OnTheDefaultPipe)
{
    emulated.plug();
    start();
    openChannel();

    struct Case { unsigned char channel; unsigned short value; const char* line; uint8_t low, high; };
    // The value travels low byte first: 0x1234 is sent as 0x34, 0x12 and printed in the same
    // order.
    const Case cases[] {
        { 1, 0x1234, "WriteToDevice  add 0x201   val: 0x34-12\n", 0x34, 0x12 },
        { 2, 5632,   "WriteToDevice  add 0x202   val: 0x0-16\n",  0x00, 0x16 },
        { 1, 0,      "WriteToDevice  add 0x201   val: 0x0-0\n",   0x00, 0x00 },
    };

    for (const auto& c : cases)
    {
        // Starts as a value other than success, which is 0, so that a send that left it alone
        // would be noticed. Tests expecting a failure start from 0 for the same reason.
        uint32_t status = 1;
        EXPECT_EQ (send (c.channel, c.value, status), c.line);
        EXPECT_EQ (status, kIOReturnSuccess);

        const auto transfer = emulated.controlTransfers().back();
        // In order: 0x21 is a class request to an interface and 0x01 is SET_CUR. Then come three
        // little-endian words: 0x0201 or 0x0202 for volume and channel, 0x0d00 for unit 13 on
        // interface 0, and a length of 2.
        const std::array<uint8_t, 8> setup { 0x21, 0x01, c.channel, 0x02, 0x00, 0x0d, 0x02, 0x00 };
        EXPECT_EQ (transfer.setup, setup) << "channel " << (int) c.channel;
        EXPECT_EQ (transfer.data, (std::vector<uint8_t> { c.low, c.high }));
    }

    EXPECT_EQ (emulated.controlTransfers().size(), std::size (cases));
}

TEST_F (LibusbChannelTest, AFailedRequestDropsTheDeviceUntilItIsAttachedAgain)
{
    struct Case { EmulatedUsbBus::Answer answer; IOReturn status; juce::String lines; };
    const Case cases[] {
        { EmulatedUsbBus::Answer::stall, kIOUSBPipeStalled,
          "WriteToDevice  add 0x201   val: 0x3-2\nWriteToDevice reset returned err 0xe000404f\nUnable to send to device: e000404f\n" },
        { EmulatedUsbBus::Answer::never, UsbStatus::transactionTimeout,
          "WriteToDevice  add 0x201   val: 0x3-2\nWriteToDevice reset returned err 0xe0004051\nUnable to send to device: e0004051\n" },
    };

    LibusbOptions quickTimeout;
    // The unanswered transfer stays pending until it is cancelled, so this timeout is what ends
    // it. 100 ms keeps the test short.
    quickTimeout.transferTimeoutMs = 100;
    start (quickTimeout);
    openChannel();

    for (const auto& c : cases)
    {
        // The device answers normally until the channel has opened it, so the failure set
        // afterwards falls on the level request and not on the opening.
        emulated.answerControlTransfers (EmulatedUsbBus::Answer::complete);
        emulated.plug();
        ASSERT_TRUE (waitUntil ([] { return gUSBdevice != nullptr; }));
        emulated.answerControlTransfers (c.answer);
        // The bus keeps its record across rounds, so the check below compares with this count: one
        // more transfer, for channel 1, and none for channel 2.
        const auto transfersBefore = emulated.controlTransfers().size();

        uint32_t status = 0;
        EXPECT_EQ (send (1, 0x0203, status), c.lines);
        EXPECT_EQ (status, c.status);
        EXPECT_TRUE (waitUntilNothingHeld());

        // The caller stops after channel 1 failed; even a later send never reaches the bus.
        EXPECT_EQ (send (2, 0x0203, status), "");
        EXPECT_EQ (status, kIOReturnNoDevice);
        EXPECT_EQ (emulated.controlTransfers().size(), transfersBefore + 1);

        // The bus holds one device at a time, and only a new arrival makes the channel open a
        // device again.
        unplugAndWait();
    }
}

TEST_F (LibusbChannelTest, ADeviceWithAnotherReleaseNumberIsNeverOpened)
{
    EmulatedUsbBus::Device released;
    // The other tests plug a device with release number 0, which the channel accepts; this differs
    // in nothing else. The message gives the identifiers in decimal.
    released.releaseNumber = 0x0100;
    emulated.plug (released);
    start();

    EXPECT_EQ (openChannel(), opening + "Found unwanted device (vendor = " + juce::String (BuildConstants::usbVendorId)
                              + ", product = " + juce::String (BuildConstants::usbProductId) + ")\n");
    EXPECT_EQ (gUSBdevice, nullptr);
    EXPECT_EQ (emulated.openFiles(), 0);

    uint32_t status = 0;
    EXPECT_EQ (send (1, 1, status), "");
    EXPECT_EQ (status, kIOReturnNoDevice);
}

TEST_F (LibusbChannelTest, PluggingAndUnpluggingReachTheChannelOnTheMessageThread)
{
    start();
    EXPECT_EQ (openChannel(), opening);

    // The second round shows that the registrations survive a full cycle and that the channel
    // opens the device again at its new address.
    for (int round = 0; round < 2; ++round)
    {
        {
            OutputCapture out (STDOUT_FILENO);
            emulated.plug();
            ASSERT_TRUE (waitUntil ([] { return gUSBdevice != nullptr; }));
            // The capture starts before the plug, so this is everything printed on arrival,
            // without the opening lines seen at the start.
            EXPECT_EQ (out.text(), added + found()) << "round " << round;
        }

        uint32_t status = 1;
        send (1, 7, status);
        EXPECT_EQ (status, kIOReturnSuccess);

        {
            OutputCapture out (STDOUT_FILENO);
            emulated.unplug();
            ASSERT_TRUE (waitUntil ([] { return gUSBdevice == nullptr; }));
            EXPECT_EQ (out.text(), removed) << "round " << round;
        }

        EXPECT_TRUE (waitUntilNothingHeld());
    }
}

TEST_F (LibusbChannelTest, WithoutAccessToTheDeviceThePanelGoesOnWithoutTheChannel)
{
    emulated.plug();
    emulated.denyAccess();
    start();

    // The device is found from its sysfs entry, and only opening its node fails, with the IOKit
    // code for missing privileges. With no kernel driver on the interface there is no mixer
    // control to use instead, so later sends report no device.
    EXPECT_EQ (openChannel(), opening + found() + "Unable to open device: e00002c1\n");
    EXPECT_EQ (gUSBdevice, nullptr);

    uint32_t status = 0;
    EXPECT_EQ (send (1, 1, status), "");
    EXPECT_EQ (status, kIOReturnNoDevice);
    EXPECT_TRUE (emulated.controlTransfers().empty());
}
