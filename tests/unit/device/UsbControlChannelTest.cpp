/*
 * Checks the USB channel that sends the monitoring level, through opening, sending, failed
 * requests, unplugging and closing. Results are compared on two sides: the lines printed on
 * standard output, and what the simulator counted as open, held or requested. gUSBdevice is the
 * state they share: it is set while a device is held, and a send without one returns
 * kIOReturnNoDevice. Opening and closing have done their work when the call returns, but plugging
 * and unplugging take effect later, so the tests wait for gUSBdevice to change before they check
 * what follows from it.
 */
#include "unit/device/UsbChannelCalls.h"
#include "unit/device/DeviceTestSupport.h"

#include "device/TroubleshootingReport.h"

#include <BuildConstants.h>

namespace
{
    // Neither line proves that a device came or went: opening the channel prints both even with
    // nothing attached.
    const juce::String removedLine = "Raw Device Removed called....\n";
    const juce::String addedLine = "Raw Device Added called....\n";

    // Printed once the device is accepted but before it is opened, so a failure to open or
    // configure it still comes after this line.
    juce::String foundLine()
    {
        return "Found device (vendor = " + juce::String (BuildConstants::usbVendorId) + ", product = "
             + juce::String (BuildConstants::usbProductId) + ", release = 0)\n";
    }

    class UsbChannelTest : public DeviceTest
    {
    protected:
        juce::String openChannel()
        {
            return UsbChannelCalls::openChannel();
        }

        juce::String send (unsigned char channel, unsigned short value, uint32_t& status)
        {
            return UsbChannelCalls::send (channel, value, status);
        }

        /** The endpoint holds nothing: no open device, no interface, no device reference. */
        void expectNothingHeld()
        {
            // gUSBdevice is the code's own view and the stats are the simulator's. The pointer
            // alone could be null while an interface or a service reference was still held.
            const auto stats = sim.getUsbStats();
            EXPECT_EQ (gUSBdevice, nullptr);
            EXPECT_FALSE (stats.deviceOpen);
            EXPECT_EQ (stats.liveInterfaces, 0);
            EXPECT_EQ (stats.interfacesReleasedOpen, 0);
            EXPECT_EQ (stats.heldServices, 0);
        }
    };
}

TEST_F (UsbChannelTest, OpeningWithoutTheDeviceHoldsNothingAndSendsNothing)
{
    // The simulated device is attached from the start, so it has to be removed first.
    sim.unplug();

    EXPECT_EQ (openChannel(), removedLine + removedLine + addedLine);
    expectNothingHeld();

    // Starts as 0, which is kIOReturnSuccess, so the expected error can only have come from the
    // send.
    uint32_t status = 0;
    EXPECT_EQ (send (1, 100, status), "");
    EXPECT_EQ (status, kIOReturnNoDevice);
    EXPECT_TRUE (sim.getUsbRequests().empty());
}

TEST_F (UsbChannelTest, OpeningTakesTheAttachedDeviceOpenAndConfigured)
{
    EXPECT_EQ (openChannel(), removedLine + removedLine + addedLine + foundLine());

    ASSERT_NE (gUSBdevice, nullptr);
    const auto stats = sim.getUsbStats();
    EXPECT_TRUE (stats.deviceOpen);
    EXPECT_EQ (stats.configuration, 1);
    // The one interface left is the one held for sending; the service references are already given
    // back.
    EXPECT_EQ (stats.liveInterfaces, 1);
    EXPECT_EQ (stats.heldServices, 0);
}

TEST_F (UsbChannelTest, SendsTheMonitoringLevelAsSetCurOfUnit13)
{
    openChannel();

    struct Case { unsigned char channel; unsigned short value; const char* line; uint8_t low, high; };
    // The value travels low byte first: 5632 is 0x1600, so the bytes are 0x00 and 0x16. The
    // printed line shows them in that order in hexadecimal without padding, as 0x0-16.
    const Case cases[] {
        { 1, 0x1234, "WriteToDevice  add 0x201   val: 0x34-12\n", 0x34, 0x12 },
        { 2, 5632,   "WriteToDevice  add 0x202   val: 0x0-16\n",  0x00, 0x16 },
        { 1, 0,      "WriteToDevice  add 0x201   val: 0x0-0\n",   0x00, 0x00 },
    };

    for (const auto& c : cases)
    {
        // Starts as something other than kIOReturnSuccess, so that a send which left it untouched
        // would fail the check.
        uint32_t status = 1;
        EXPECT_EQ (send (c.channel, c.value, status), c.line);
        EXPECT_EQ (status, kIOReturnSuccess);

        const auto request = sim.getUsbRequests().back();
        // A class request from the host to an interface. The request's value has 0x02 in its high
        // byte and the channel in its low byte, so channel 2 gives 0x0202; the index has unit 13
        // (0x0d) in its high byte and interface 0 in its low byte.
        EXPECT_EQ (request.requestType, 0x21);
        EXPECT_EQ (request.request, 0x01);
        EXPECT_EQ (request.value, 0x0200 | c.channel);
        EXPECT_EQ (request.index, 0x0d00);
        EXPECT_EQ (request.data, (std::vector<uint8_t> { c.low, c.high }));
        EXPECT_EQ (sim.getUsbStats().monitorLevel[c.channel - 1], c.value);
    }

    // One request for each send: opening the channel adds none to this list, and neither does a
    // send that succeeds.
    EXPECT_EQ (sim.getUsbRequests().size(), std::size (cases));
}

TEST_F (UsbChannelTest, ADeviceWithAnotherReleaseNumberIsNeverUsed)
{
    // The vendor and product still match, so the release number alone, which has to be 0, makes
    // the device unwanted.
    sim.setUsbReleaseNumber (0x0100);

    EXPECT_EQ (openChannel(), removedLine + removedLine + addedLine
                              + "Found unwanted device (vendor = " + juce::String (BuildConstants::usbVendorId)
                              + ", product = " + juce::String (BuildConstants::usbProductId) + ")\n");
    expectNothingHeld();

    uint32_t status = 0;
    EXPECT_EQ (send (1, 1, status), "");
    EXPECT_EQ (status, kIOReturnNoDevice);
}

TEST_F (UsbChannelTest, EachFailureWhileTakingTheDeviceIsReportedAndLeavesNothingHeld)
{
    struct Case { UsbFailurePoint point; IOReturn status; juce::String lines; };
    const juce::String opening = removedLine + removedLine + addedLine;
    // This is -1 printed as 32 bits, whatever went wrong. The real status, where there is one, is
    // on the line before: a stalled setConfiguration prints e000404f first and then this.
    const juce::String unconfigured = "Unable to configure device: ffffffff\n";

    // In the order in which opening reaches each point, so the expected output grows from case to
    // case. A missing master port stops it before the second removed line and the added line; the
    // plug-in and the device interface fail before the device is reported as found.
    const Case cases[] {
        { UsbFailurePoint::masterPort, kIOReturnError, removedLine + "ERR: Couldn’t create a master I/O Kit port(e00002bc)\n" },
        { UsbFailurePoint::plugIn, kIOReturnError, opening + "Unable to create a plug-in (e00002bc)\n" },
        { UsbFailurePoint::deviceInterface, kIOReturnNoDevice, opening + "Couldn’t create a device interface (e00002c0)\n" },
        { UsbFailurePoint::open, kIOReturnExclusiveAccess, opening + foundLine() + "Unable to open device: e00002c5\n" },
        { UsbFailurePoint::noConfigurations, kIOReturnSuccess, opening + foundLine() + unconfigured },
        { UsbFailurePoint::configurationDescriptor, kIOReturnError,
          opening + foundLine() + "Couldn’t get configuration descriptor for index 0 (err = e00002bc)\n" + unconfigured },
        { UsbFailurePoint::setConfiguration, kIOUSBPipeStalled,
          opening + foundLine() + "Couldn’t set configuration to value 1 (err = e000404f)\n" + unconfigured },
    };

    for (const auto& c : cases)
    {
        // A simulator of its own for each case, installed over the fixture's, so that the counters
        // and the request list start empty and no prepared failure carries over to the next case.
        SimulatedKestrola freshSim;
        ScopedPlatform scoped (freshSim);
        freshSim.failUsbNext (c.point, c.status);

        OutputCapture out (STDOUT_FILENO);
        hw_openUsbChannel();
        EXPECT_EQ (out.text(), c.lines) << "failure point " << (int) c.point;

        const auto stats = freshSim.getUsbStats();
        EXPECT_EQ (gUSBdevice, nullptr);
        EXPECT_FALSE (stats.deviceOpen);
        EXPECT_EQ (stats.liveInterfaces, 0);
        EXPECT_EQ (stats.heldServices, 0);
        EXPECT_EQ (sendMonitoringVolume (1, 1), kIOReturnNoDevice);
        EXPECT_TRUE (freshSim.getUsbRequests().empty());
    }
}

TEST_F (UsbChannelTest, AFailedRequestDropsTheDeviceUntilItIsAttachedAgain)
{
    openChannel();
    sim.failUsbNext (UsbFailurePoint::controlRequest, kIOUSBPipeStalled);

    uint32_t status = 0;
    // The value is printed before the request goes out, so the line appears although the request
    // fails: 0x0203 shows as 0x3-2.
    EXPECT_EQ (send (1, 0x0203, status), "WriteToDevice  add 0x201   val: 0x3-2\n"
                                         "WriteToDevice reset returned err 0xe000404f\n"
                                         "Unable to send to device: e000404f\n");
    EXPECT_EQ (status, kIOUSBPipeStalled);
    expectNothingHeld();

    // The caller stops after channel 1 failed; even a later send never reaches the bus.
    EXPECT_EQ (send (2, 0x0203, status), "");
    EXPECT_EQ (status, kIOReturnNoDevice);
    // The failed request is recorded too. The single entry, for channel 1, shows that the second
    // send added nothing.
    ASSERT_EQ (sim.getUsbRequests().size(), 1u);
    EXPECT_EQ (sim.getUsbRequests()[0].value, 0x0201);

    {
        // The block ends this capture before the next send() starts its own on the same
        // descriptor.
        OutputCapture out (STDOUT_FILENO);
        sim.unplug();
        sim.plug();
        // gUSBdevice was already null after the failed request, so only its being set again tells
        // that the events were handled. The device is taken again without another call to
        // hw_openUsbChannel().
        ASSERT_TRUE (waitUntil ([] { return gUSBdevice != nullptr; }));
        EXPECT_EQ (out.text(), removedLine + addedLine + foundLine());
    }

    EXPECT_EQ (send (2, 7, status), "WriteToDevice  add 0x202   val: 0x7-0\n");
    EXPECT_EQ (status, kIOReturnSuccess);
}

TEST_F (UsbChannelTest, UnplugClosesAndReleasesTheHeldDeviceAndPluggingBringsItBack)
{
    openChannel();

    {
        OutputCapture out (STDOUT_FILENO);
        sim.unplug();
        // A device was held until now, so here null does mean that the removal has been handled.
        ASSERT_TRUE (waitUntil ([] { return gUSBdevice == nullptr; }));
        EXPECT_EQ (out.text(), removedLine);
    }

    expectNothingHeld();

    sim.plug();
    ASSERT_TRUE (waitUntil ([] { return gUSBdevice != nullptr; }));
    EXPECT_EQ (sendMonitoringVolume (1, 9), kIOReturnSuccess);
}

TEST_F (UsbChannelTest, AFailedReleaseOfARemovedDeviceIsReported)
{
    openChannel();
    sim.failUsbNext (UsbFailurePoint::serviceRelease, kIOReturnError);

    OutputCapture out (STDOUT_FILENO);
    sim.unplug();
    ASSERT_TRUE (waitUntil ([] { return gUSBdevice == nullptr; }));
    // The failed release only adds a line: gUSBdevice has become null all the same.
    EXPECT_EQ (out.text(), removedLine + "Couldn’t release raw device object: e00002bc\n");
}

TEST_F (UsbChannelTest, ClosingClosesAndReleasesTheDevice)
{
    openChannel();

    OutputCapture out (STDOUT_FILENO);
    // Closing prints the same line as an unplugging, but needs no wait: the device is given up
    // when the call returns.
    hw_closeUsbChannel();
    EXPECT_EQ (out.text(), removedLine);
    expectNothingHeld();
    EXPECT_EQ (sendMonitoringVolume (1, 1), kIOReturnNoDevice);
}

TEST_F (UsbChannelTest, AFailedRequestIsToldWithItsTimeUntilTheDeviceIsTakenAgain)
{
    openChannel();
    EXPECT_FALSE (usbChannelFailure().has_value());

    // The times taken on either side of the send bound the recorded one. Both ends are included,
    // since all three may fall within the same millisecond.
    const auto before = juce::Time::getCurrentTime();
    sim.failUsbNext (UsbFailurePoint::controlRequest, kIOUSBPipeStalled);
    uint32_t status = 0;
    send (1, 0x0203, status);
    const auto after = juce::Time::getCurrentTime();

    const auto failure = usbChannelFailure();
    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ (failure->status, (uint32_t) kIOUSBPipeStalled);
    EXPECT_TRUE (failure->when >= before && failure->when <= after);

    // What the panel sees says so, until the device is taken again: unplugging is not enough.
    const auto line = TroubleshootingReport::textOf ({ TroubleshootingReport::usbChannelFailureLine (*failure) });
    // The failure's line has to be the last of the report, after those for the microphone and the
    // sound server.
    EXPECT_TRUE (TroubleshootingReport::text().endsWith (line)) << TroubleshootingReport::text();

    {
        OutputCapture out (STDOUT_FILENO);
        sim.unplug();
        EXPECT_TRUE (usbChannelFailure().has_value());
        sim.plug();
        ASSERT_TRUE (waitUntil ([] { return gUSBdevice != nullptr; }));
    }

    // Checked without a further wait, so the test relies on the failure being cleared by the time
    // gUSBdevice is seen set.
    EXPECT_FALSE (usbChannelFailure().has_value());
    EXPECT_FALSE (TroubleshootingReport::text().contains ("USB channel")) << TroubleshootingReport::text();

    // A channel opened anew, as for another microphone, starts without the one before's failure.
    sim.failUsbNext (UsbFailurePoint::controlRequest, kIOUSBPipeStalled);
    send (1, 1, status);
    ASSERT_TRUE (usbChannelFailure().has_value());
    // With nothing attached, the opening below cannot take a device, so it must be the opening
    // itself that clears the failure.
    sim.unplug();
    openChannel();
    EXPECT_FALSE (usbChannelFailure().has_value());
}
