#pragma once

#include "unit/device/UsbChannelCalls.h"
#include "unit/TestHelpers.h"
#include "unit/linux/usb/EmulatedUsbBus.h"
#include "device/Microphones.h"
#include "device/UsbControlChannel.h"
#include "platform/Platform.h"
#include "platform/linux/usb/LibusbUsbBus.h"
#include "platform/sim/SimulatedKestrola.h"

#include <gtest/gtest.h>
#include <optional>

/** The USB channel's lines for the emulated device. */
namespace ChannelLines
{
    inline const juce::String removed = "Raw Device Removed called....\n";
    inline const juce::String added = "Raw Device Added called....\n";

    inline juce::String found()
    {
        return "Found device (vendor = " + juce::String (BuildConstants::usbVendorId) + ", product = "
             + juce::String (BuildConstants::usbProductId) + ", release = 0)\n";
    }
}

/** A platform whose USB service is the given bus; the other services are an unplugged
    simulated microphone, which the USB channel never asks. */
class UsbOnlyBackend final : public PlatformBackend
{
public:
    explicit UsbOnlyBackend (UsbBus& b) : bus (b) {}

    AudioObjects& audioObjects() override   { return idle.audioObjects(); }
    UsbBus& usbBus() override               { return bus; }
    Presence& presence() override           { return idle.presence(); }
    Power& power() override                 { return idle.power(); }

private:
    UsbBus& bus;
    SimulatedKestrola idle { false };
};

/** libusb over the emulated bus, and the USB channel over libusb. The bus emulation exists
    before libusb starts; the channel is closed and libusb stopped before the emulation ends. */
class LibusbTest : public testing::Test
{
protected:
    /** The channel serves whichever microphone the device code follows: none yet. */
    LibusbTest()   { resetMicrophones(); }

    ~LibusbTest() override
    {
        OutputCapture quiet (STDOUT_FILENO);
        hw_closeUsbChannel();

        // libusb and its notifications stop before anything else can run the message loop.
        installed.reset();
        bus.reset();
    }

    /** Starts libusb and installs it as the platform's USB service. */
    void start (LibusbOptions options = {})
    {
        bus = std::make_unique<LibusbUsbBus> (std::move (options));
        backend = std::make_unique<UsbOnlyBackend> (*bus);
        installed.emplace (*backend);
        bus->addMatchingNotification (UsbNotification::terminated, BuildConstants::usbVendorId, BuildConstants::usbProductId,
                                      countRemoval, this);
    }

    /** Unplugs the device and waits until the channel has heard of it, quietly. */
    void unplugAndWait()
    {
        OutputCapture quiet (STDOUT_FILENO);
        const auto before = removals;
        emulated.unplug();
        ASSERT_TRUE (waitUntil ([&] { return removals > before; }));
        ASSERT_TRUE (runPostedMessages());
    }

    juce::String openChannel()
    {
        return UsbChannelCalls::openChannel();
    }

    juce::String send (unsigned char channel, unsigned short value, uint32_t& status)
    {
        return UsbChannelCalls::send (channel, value, status);
    }

private:
    /** Registered before the channel, so its notification of a removal comes before the channel's. */
    static void countRemoval (void* self, UsbIterator& iterator)
    {
        auto& test = *static_cast<LibusbTest*> (self);

        while (const auto service = iterator.next())
            test.bus->releaseService (service);

        ++test.removals;
    }

protected:
    /** The channel holds no device and the device's node is no longer open. */
    bool waitUntilNothingHeld()
    {
        return gUSBdevice == nullptr && waitUntil ([this] { return emulated.openFiles() == 0; });
    }

    EmulatedUsbBus emulated;
    int removals = 0;
    std::unique_ptr<LibusbUsbBus> bus;
    std::unique_ptr<UsbOnlyBackend> backend;
    std::optional<ScopedPlatform> installed;
};
