/*
 * Checks that a monitoring level reaches the microphone through the mixer control of the usb-audio
 * driver while that driver holds the control interface. Each test plugs an emulated device marked
 * as held, writes the card files that describe it, starts libusb with options pointing at those
 * files, and then opens the channel and sends. The result is read back from the mixer control,
 * while the emulated bus counts the ioctls that must not have happened. The device has to be
 * plugged before its card is written, because the card file carries the address the bus gave it.
 */
#include "unit/linux/usb/LibusbTestSupport.h"

#include "fixtures/udev/KestrolaTestbed.h"
#include "platform/linux/usb/UsbStatus.h"

#include <alsa/asoundlib.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

using namespace ChannelLines;

namespace
{
    constexpr const char* monitorControl = "Mic Playback Volume";
    constexpr const char* controlDevice = "kestrola_route_test";

    /** The channel over libusb while the usb-audio driver holds the device's control interface:
        the driver's card files in a folder of the test, and the card's controls presented by
        the ALSA control plugin of the test tree. */
    class KernelMixerRouteTest : public LibusbTest
    {
    protected:
        // The folder is ready before this body runs, since its member initializer comes first. The
        // environment variable has to be set before anything in the process calls alsa-lib, and
        // monitorLevels() is such a call.
        KernelMixerRouteTest()
        {
            folder.createDirectory();

            // alsa-lib reads its configuration once, on first use in the process.
            const auto config = folder.getChildFile ("asound.conf");
            // The first block defines the control device by name and the second tells alsa-lib
            // which library implements its type. The name must match the one routeOptions()
            // returns for card 1, or the route and the read-back would look at different controls.
            config.replaceWithText (juce::String ("ctl.") + controlDevice + " {\n"
                                    "    type kestrola\n"
                                    "    card 1\n"
                                    "    state \"" + folder.getChildFile ("state").getFullPathName() + "\"\n"
                                    "}\n"
                                    "ctl_type.kestrola {\n"
                                    "    lib \"" KESTROLA_ALSA_PLUGIN "\"\n"
                                    "}\n");
            ::setenv ("ALSA_CONFIG_PATH", config.getFullPathName().toRawUTF8(), 1);

            // Another USB sound card, on another bus, comes first: the card is found by its device.
            writeCard (0, "002/004", KestrolaTestbed::usbMixerText (0x046d, 0x0825));
        }

        ~KernelMixerRouteTest() override
        {
            folder.deleteRecursively();
        }

        // Lays out one card the way the driver does under its asound folder: "usbbus" says where
        // the device sits and "usbmixer" lists its identifiers and units. Writing a card number
        // again replaces both files.
        void writeCard (int card, const juce::String& busAndAddress, const std::string& usbMixer)
        {
            const auto cardFolder = asound().getChildFile ("card" + juce::String (card));
            cardFolder.createDirectory();
            cardFolder.getChildFile ("usbbus").replaceWithText (busAndAddress + "\n");
            cardFolder.getChildFile ("usbmixer").replaceWithText (usbMixer);
        }

        void writeKestrolaCard (const std::string& usbMixer)
        {
            // The address is padded to three digits, so the first device plugged is written as
            // "001/002". It rises with each plug, so a card written for an earlier plug no longer
            // matches.
            writeCard (1, juce::String::formatted ("001/%03d", emulated.deviceAddress()), usbMixer);
        }

        static std::string mixerWithoutUnits()
        {
            const auto full = kestrolaMixer();
            // Cuts the text at the first unit and keeps the header with the identifiers, so the
            // card is still recognised and only the control is absent. If the marker were not
            // found, substr would return the whole text and the case would test nothing.
            return full.substr (0, full.find ("  Unit:"));
        }

        static std::string kestrolaMixer()
        {
            return KestrolaTestbed::usbMixerText (BuildConstants::usbVendorId, BuildConstants::usbProductId);
        }

        LibusbOptions routeOptions() const
        {
            LibusbOptions options;
            options.kernelMixer.asoundFolder = asound();
            options.kernelMixer.controlDeviceForCard = [] (int card)
            {
                // Only card 1 leads to the control of the test. Choosing card 0 by mistake would
                // give "hw:0", and the levels read back would stay unchanged.
                return card == 1 ? juce::String (controlDevice) : "hw:" + juce::String (card);
            };
            return options;
        }

        juce::File asound() const   { return folder.getChildFile ("asound"); }

        static EmulatedUsbBus::Device heldByTheDriver()
        {
            EmulatedUsbBus::Device device;
            device.kernelDriverOnInterface0 = true;
            return device;
        }

        /** The monitor control's values, read back through alsa-lib. */
        static std::vector<long> monitorLevels()
        {
            snd_ctl_t* ctl = nullptr;

            // A failed open or read gives an empty vector, which equals none of the expected
            // pairs, so a broken control cannot pass for one at level zero.
            if (snd_ctl_open (&ctl, controlDevice, 0) < 0)
                return {};

            snd_ctl_elem_value_t* value = nullptr;
            // This memory is on the stack and zeroed, so it needs no free, but it must not outlive
            // the function.
            snd_ctl_elem_value_alloca (&value);
            snd_ctl_elem_value_set_interface (value, SND_CTL_ELEM_IFACE_MIXER);
            snd_ctl_elem_value_set_name (value, monitorControl);
            std::vector<long> levels;

            if (snd_ctl_elem_read (ctl, value) >= 0)
                levels = { snd_ctl_elem_value_get_integer (value, 0), snd_ctl_elem_value_get_integer (value, 1) };

            snd_ctl_close (ctl);
            return levels;
        }

        /** Nothing of the request went through the USB file system, and the driver was never
            detached nor its interface claimed. */
        void expectTheFileSystemUntouched() const
        {
            // USBDEVFS_IOCTL is in the list because libusb wraps its request to detach a kernel
            // driver in it; the submit request would be the control transfer itself.
            for (const auto request : { USBDEVFS_SUBMITURB, USBDEVFS_IOCTL, USBDEVFS_CLAIMINTERFACE, USBDEVFS_DISCONNECT_CLAIM })
                EXPECT_EQ (emulated.requestCount (request), 0) << std::hex << request;
        }

        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kestrola-route", "");
    };
}

TEST_F (KernelMixerRouteTest, TheDriversControlCarriesTheLevelToTheNearestStep)
{
    emulated.plug (heldByTheDriver());
    writeKestrolaCard (kestrolaMixer());
    start (routeOptions());
    openChannel();
    ASSERT_NE (gUSBdevice, nullptr);
    ASSERT_EQ (monitorLevels(), (std::vector<long> { 0, 0 }));

    struct Case { unsigned char channel; unsigned short value; const char* line; std::vector<long> levels; };
    // One step of the control is 64 units of the value: 5632 / 64 = 88, 100 / 64 = 1.56 gives 2,
    // 95 / 64 = 1.48 gives 1, and 5600 / 64 = 87.5 gives 88. The printed line shows the low byte
    // first, so 5632, which is 0x1600, reads "0x0-16". The rows build on each other: each expects
    // the other channel to keep the level an earlier row gave it.
    const Case cases[] {
        { 1, 5632, "WriteToDevice  add 0x201   val: 0x0-16\n", { 88, 0 } },
        { 2, 100,  "WriteToDevice  add 0x202   val: 0x64-0\n", { 88, 2 } },
        { 1, 95,   "WriteToDevice  add 0x201   val: 0x5F-0\n", { 1, 2 } },
        { 2, 5600, "WriteToDevice  add 0x202   val: 0xE0-15\n", { 1, 88 } },
    };

    for (const auto& c : cases)
    {
        uint32_t status = 1;
        EXPECT_EQ (send (c.channel, c.value, status), c.line);
        EXPECT_EQ (status, kIOReturnSuccess);
        EXPECT_EQ (monitorLevels(), c.levels) << "channel " << (int) c.channel << ", value " << c.value;
    }

    expectTheFileSystemUntouched();
    EXPECT_NE (gUSBdevice, nullptr);
}

TEST_F (KernelMixerRouteTest, WhileTheDriverHoldsTheDeviceTheLevelNeedsNoAccessToItsNode)
{
    // Run from the build folder, or before the udev rule applies: the node is closed to the user.
    emulated.plug (heldByTheDriver());
    // Comes after the plug because it is the attached device's node that gets closed.
    emulated.denyAccess();
    writeKestrolaCard (kestrolaMixer());
    start (routeOptions());

    EXPECT_EQ (openChannel(), removed + removed + added + found());
    ASSERT_NE (gUSBdevice, nullptr);

    uint32_t status = 1;
    EXPECT_EQ (send (1, 2816, status), "WriteToDevice  add 0x201   val: 0x0-B\n");
    EXPECT_EQ (status, kIOReturnSuccess);
    EXPECT_EQ (send (2, 2816, status), "WriteToDevice  add 0x202   val: 0x0-B\n");
    // 2816 / 64 = 44 on both channels.
    EXPECT_EQ (monitorLevels(), (std::vector<long> { 44, 44 }));

    EXPECT_EQ (emulated.openFiles(), 0);
    expectTheFileSystemUntouched();
}

TEST_F (KernelMixerRouteTest, ARequestTheDriverCannotCarryIsAFailedRequest)
{
    struct Case { const char* what; bool listCard; std::string usbMixer; IOReturn status; };
    // In the second case the bus address matches but the identifiers do not, so the address alone
    // must not be enough. In the third the card is the right one, and the status changes from not
    // found to unsupported.
    const Case cases[] {
        { "no card of the device", false, {}, UsbStatus::notFound },
        { "the card of another device", true, KestrolaTestbed::usbMixerText (0x046d, 0x0825), UsbStatus::notFound },
        { "no control of the unit", true, mixerWithoutUnits(), UsbStatus::unsupported },
    };

    start (routeOptions());
    openChannel();

    for (const auto& c : cases)
    {
        // Removes the card of the previous round; otherwise the first case would depend on what
        // came before it.
        asound().getChildFile ("card1").deleteRecursively();
        emulated.plug (heldByTheDriver());

        if (c.listCard)
            writeKestrolaCard (c.usbMixer);

        // The device opens in all three cases, even with no card listed. The missing route shows
        // only when a request is sent.
        ASSERT_TRUE (waitUntil ([] { return gUSBdevice != nullptr; })) << c.what;

        uint32_t status = 0;
        // 64 is exactly one step, so a request that slipped through would leave a 1 in the levels
        // checked at the end.
        const auto lines = send (1, 64, status);
        EXPECT_EQ (status, c.status) << c.what;
        EXPECT_TRUE (lines.endsWith ("Unable to send to device: " + juce::String::toHexString ((int) c.status) + "\n")) << lines;
        EXPECT_EQ (gUSBdevice, nullptr) << c.what;

        unplugAndWait();
    }

    expectTheFileSystemUntouched();
    EXPECT_EQ (monitorLevels(), (std::vector<long> { 0, 0 }));
}

TEST_F (KernelMixerRouteTest, OnlyASetCurGoesThroughTheDriver)
{
    emulated.plug (heldByTheDriver());
    writeKestrolaCard (kestrolaMixer());
    start (routeOptions());
    openChannel();
    ASSERT_NE (gUSBdevice, nullptr);

    uint8_t data[2] {};
    // A read of the current value: 0xa1 is a class request to an interface with data coming back,
    // and 0x81 is GET_CUR. It is made on the device directly, since the channel's send only sets
    // levels.
    UsbDeviceRequest getCurrent { 0xa1, 0x81, 0x0201, 0x0d00, 2, data };
    EXPECT_EQ (gUSBdevice->deviceRequest (getCurrent), UsbStatus::unsupported);

    expectTheFileSystemUntouched();
    EXPECT_EQ (monitorLevels(), (std::vector<long> { 0, 0 }));
}
