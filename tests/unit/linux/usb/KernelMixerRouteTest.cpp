#include "unit/linux/usb/LibusbTestSupport.h"

#include "fixtures/udev/KestrolaTestbed.h"
#include "platform/linux/usb/UsbStatus.h"

#include <alsa/asoundlib.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cstdlib>
#include <optional>

using namespace ChannelLines;

namespace
{
    constexpr const char* monitorControl = "Mic Playback Volume";
    constexpr const char* controlDevice = "kestrola_route_test";
    /** The same card as the driver names its controls when the terminals carry strings. */
    constexpr const char* namedControlDevice = "kestrola_route_named";

    /** The driver's card files in a folder of the test's own, and the ALSA configuration that
        presents the card's controls through the control plugin of the test tree. Made before
        the USB bus's emulation: its thread reads the environment, which setenv may move under
        it. The tests run side by side in separate processes, and a folder name merely free when
        looked at could be taken by another test before it is made: mkdtemp makes it. */
    struct RouteConfiguration
    {
        RouteConfiguration()
        {
            EXPECT_TRUE (folder.isDirectory());

            // alsa-lib reads its configuration once, on first use in the process.
            const auto config = folder.getChildFile ("asound.conf");
            config.replaceWithText (juce::String ("ctl.") + controlDevice + " {\n"
                                    "    type kestrola\n"
                                    "    card 1\n"
                                    "    state \"" + folder.getChildFile ("state").getFullPathName() + "\"\n"
                                    "}\n"
                                    "ctl." + namedControlDevice + " {\n"
                                    "    type kestrola\n"
                                    "    card 1\n"
                                    "    naming \"named\"\n"
                                    "    state \"" + folder.getChildFile ("named-state").getFullPathName() + "\"\n"
                                    "}\n"
                                    "ctl_type.kestrola {\n"
                                    "    lib \"" KESTROLA_ALSA_PLUGIN "\"\n"
                                    "}\n");
            ::setenv ("ALSA_CONFIG_PATH", config.getFullPathName().toRawUTF8(), 1);
        }

        ~RouteConfiguration()
        {
            folder.deleteRecursively();
        }

        static juce::File makeFolder()
        {
            const auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getChildFile ("kestrola-route.XXXXXX").getFullPathName().toStdString();
            std::vector<char> path (pattern.begin(), pattern.end());
            path.push_back ('\0');
            return juce::File (juce::String (::mkdtemp (path.data()) != nullptr ? path.data() : ""));
        }

        juce::File folder = makeFolder();
    };

    /** The channel over libusb while the usb-audio driver holds the device's control interface:
        the driver's card files in a folder of the test, and the card's controls presented by
        the ALSA control plugin of the test tree. */
    class KernelMixerRouteTest : protected RouteConfiguration, public LibusbTest
    {
    protected:
        KernelMixerRouteTest()
        {
            // Another USB sound card, on another bus, comes first: the card is found by its device.
            writeCard (0, "002/004", KestrolaTestbed::usbMixerText (0x046d, 0x0825));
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

        static std::string mixerHeaderOnly (KestrolaNaming naming = KestrolaNaming::plain)
        {
            const auto full = kestrolaMixer (naming);
            return full.substr (0, full.find ("  Unit:"));
        }

        /** A list of the device's units without the monitoring unit. */
        static std::string mixerWithoutMonitorUnit()
        {
            return juce::String (kestrolaMixer()).replace ("Unit: 13\n", "Unit: 12\n").replace ("id=13,", "id=12,").toStdString();
        }

        static std::string kestrolaMixer (KestrolaNaming naming = KestrolaNaming::plain)
        {
            return KestrolaTestbed::usbMixerText (BuildConstants::usbVendorId, BuildConstants::usbProductId, naming);
        }

        /** The route over the test's card files, to card 1's controls in the naming of cardNaming. */
        LibusbOptions routeOptions()
        {
            LibusbOptions options;
            options.kernelMixer.asoundFolder = asound();
            options.kernelMixer.controlDeviceForCard = [this] (int card)
            {
                const auto* device = cardNaming == KestrolaNaming::named ? namedControlDevice : controlDevice;
                return card == 1 ? juce::String (device) : "hw:" + juce::String (card);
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
        static std::vector<long> monitorLevels (KestrolaNaming naming = KestrolaNaming::plain)
        {
            snd_ctl_t* ctl = nullptr;

            if (snd_ctl_open (&ctl, naming == KestrolaNaming::named ? namedControlDevice : controlDevice, 0) < 0)
                return {};

            snd_ctl_elem_value_t* value = nullptr;
            snd_ctl_elem_value_alloca (&value);
            snd_ctl_elem_value_set_interface (value, SND_CTL_ELEM_IFACE_MIXER);
            snd_ctl_elem_value_set_name (value, naming == KestrolaNaming::named ? "Microphone Playback Volume" : monitorControl);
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

        std::atomic<KestrolaNaming> cardNaming { KestrolaNaming::plain };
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
    const Case cases[] {
        { "no card of the device", false, {}, UsbStatus::notFound },
        { "the card of another device", true, KestrolaTestbed::usbMixerText (0x046d, 0x0825), UsbStatus::notFound },
        { "a list without the unit", true, mixerWithoutMonitorUnit(), UsbStatus::unsupported },
    };

    start (routeOptions());
    openChannel();

    for (const auto& c : cases)
    {
        asound().getChildFile ("card1").deleteRecursively();
        emulated.plug (heldByTheDriver());

        if (c.listCard)
            writeKestrolaCard (c.usbMixer);

        ASSERT_TRUE (waitUntil ([] { return gUSBdevice != nullptr; })) << c.what;

        uint32_t status = 0;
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

TEST_F (KernelMixerRouteTest, ADriverThatBindsAfterTheDeviceCameCarriesTheLevel)
{
    // The device comes before its driver (a late bind), to a user without access to its node:
    // libusb cannot open it, and nothing else can carry the level yet.
    emulated.plug();
    emulated.denyAccess();
    start (routeOptions());
    EXPECT_EQ (openChannel(), removed + removed + added + found() + "Unable to open device: e00002c1\n");
    ASSERT_EQ (gUSBdevice, nullptr);

    // The driver makes the card, then binds.
    writeKestrolaCard (kestrolaMixer());
    emulated.bindDriver();
    ASSERT_TRUE (waitUntil ([] { return gUSBdevice != nullptr; }, 5000)) << "the device was not taken again once its driver bound";

    uint32_t status = 1;
    EXPECT_EQ (send (1, 2816, status), "WriteToDevice  add 0x201   val: 0x0-B\n");
    EXPECT_EQ (status, kIOReturnSuccess);
    EXPECT_EQ (monitorLevels(), (std::vector<long> { 44, 0 }));
    EXPECT_EQ (emulated.openFiles(), 0);
    expectTheFileSystemUntouched();
}

TEST_F (KernelMixerRouteTest, EachRequestGoesTheWayThatHoldsWhenItIsMade)
{
    emulated.plug();
    start (routeOptions());
    openChannel();
    ASSERT_NE (gUSBdevice, nullptr);
    writeKestrolaCard (kestrolaMixer());

    // In order: no driver, the driver bound, the driver gone again.
    struct Case { const char* what; void (EmulatedUsbBus::*change)(); size_t transfers; std::vector<long> levels; };
    const Case cases[] {
        { "no driver",      nullptr,                       1, { 0, 0 } },
        { "driver bound",   &EmulatedUsbBus::bindDriver,   1, { 88, 0 } },
        { "driver unbound", &EmulatedUsbBus::unbindDriver, 2, { 88, 0 } },
    };

    for (const auto& c : cases)
    {
        if (c.change != nullptr)
            (emulated.*c.change)();

        // The device may be announced again meanwhile; the channel holds it either way.
        ASSERT_TRUE (runPostedMessages());
        ASSERT_TRUE (waitUntil ([] { return gUSBdevice != nullptr; })) << c.what;

        uint32_t status = 1;
        send (1, 5632, status);
        EXPECT_EQ (status, kIOReturnSuccess) << c.what;
        EXPECT_EQ (emulated.controlTransfers().size(), c.transfers) << c.what;
        EXPECT_EQ (monitorLevels(), c.levels) << c.what;
    }
}

TEST_F (KernelMixerRouteTest, ALevelSentBeforeTheDriversCardIsListedIsNotTheChannelsEnd)
{
    // The driver holds the interface; its card is not listed yet, so the request fails and the
    // channel drops the device.
    emulated.plug (heldByTheDriver());
    emulated.denyAccess();
    start (routeOptions());
    openChannel();
    ASSERT_NE (gUSBdevice, nullptr);

    uint32_t status = 0;
    send (1, 2816, status);
    EXPECT_EQ (status, UsbStatus::notFound);
    EXPECT_EQ (gUSBdevice, nullptr);

    // Once the card is listed the device is taken again, and the level goes through.
    writeKestrolaCard (kestrolaMixer());
    ASSERT_TRUE (waitUntil ([] { return gUSBdevice != nullptr; }, 5000)) << "the channel stayed closed once the card was there";
    send (1, 2816, status);
    EXPECT_EQ (status, kIOReturnSuccess);
    EXPECT_EQ (monitorLevels(), (std::vector<long> { 44, 0 }));
    expectTheFileSystemUntouched();
}

TEST_F (KernelMixerRouteTest, WithoutTheDriversListOfUnitsTheLevelGoesByTheDriversNames)
{
    // Older kernels and some quirks leave the usbmixer file out, or write its header alone.
    struct Case { const char* what; KestrolaNaming naming; std::optional<std::string> usbMixer; };
    const Case cases[] {
        { "no list, usual names",        KestrolaNaming::plain, std::nullopt },
        { "header only, usual names",    KestrolaNaming::plain, mixerHeaderOnly() },
        { "no list, terminal names",     KestrolaNaming::named, std::nullopt },
        { "header only, terminal names", KestrolaNaming::named, mixerHeaderOnly (KestrolaNaming::named) },
    };

    start (routeOptions());
    openChannel();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        cardNaming = c.naming;
        asound().getChildFile ("card1").deleteRecursively();
        emulated.plug (heldByTheDriver());
        writeKestrolaCard (c.usbMixer.value_or (""));

        if (! c.usbMixer)
            asound().getChildFile ("card1").getChildFile ("usbmixer").deleteFile();

        ASSERT_TRUE (waitUntil ([] { return gUSBdevice != nullptr; }));

        uint32_t status = 1;
        send (2, 2816, status);
        EXPECT_EQ (status, kIOReturnSuccess);
        EXPECT_EQ (monitorLevels (c.naming), (std::vector<long> { 0, 44 }));
        send (2, 0, status);
        unplugAndWait();
    }

    expectTheFileSystemUntouched();
}
