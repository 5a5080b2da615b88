#include "unit/linux/LinuxTestSupport.h"

#include "platform/linux/usb/DriverBindingWatch.h"

#include <mutex>
#include <utility>
#include <vector>

namespace
{
    /** What the watch told, in order, from its thread. */
    struct Heard
    {
        std::mutex lock;
        std::vector<std::pair<int, int>> devices;

        size_t count()
        {
            const std::scoped_lock guard (lock);
            return devices.size();
        }
    };

    class DriverBindingWatchTest : public EmulatedKestrolaTest {};
}

TEST_F (DriverBindingWatchTest, TheDriversCardComingLateIsHeardForItsUsbDevice)
{
    Heard heard;
    DriverBindingWatch watch ([&heard] (int bus, int address)
    {
        const std::scoped_lock guard (heard.lock);
        heard.devices.emplace_back (bus, address);
    });

    // The USB device alone is no change of its way: nothing is told.
    testbed.plugUsbDevice();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (heard.count(), 0u);

    // The driver binds and makes the card: told for the USB device at bus 1, address 5.
    testbed.addSoundCard();
    ASSERT_TRUE (waitUntil ([&] { return heard.count() > 0; }, 5000)) << "the late card was not heard";

    const std::scoped_lock guard (heard.lock);

    for (const auto& device : heard.devices)
        EXPECT_EQ (device, std::make_pair (1, 5));
}
