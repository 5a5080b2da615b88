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
    Heard heard, appeared, removed;
    const auto into = [] (Heard& h)
    {
        return [&h] (int bus, int address)
        {
            const std::scoped_lock guard (h.lock);
            h.devices.emplace_back (bus, address);
        };
    };
    DriverBindingWatch watch (into (heard), into (removed), into (appeared));

    // The USB device alone is no change of its way: its arrival is told, and nothing else.
    testbed.plugUsbDevice();
    ASSERT_TRUE (waitUntil ([&] { return appeared.count() == 1; }, 5000)) << "the USB device's arrival was not heard";
    EXPECT_EQ (appeared.devices[0], std::make_pair (1, 5));
    EXPECT_EQ (heard.count(), 0u);

    // The driver binds and makes the card: told for the USB device at bus 1, address 5.
    testbed.addSoundCard();
    ASSERT_TRUE (waitUntil ([&] { return heard.count() > 0; }, 5000)) << "the late card was not heard";

    {
        const std::scoped_lock guard (heard.lock);

        for (const auto& device : heard.devices)
            EXPECT_EQ (device, std::make_pair (1, 5));
    }

    // Unplugged: its removal is told by the event's own numbers, its attributes being gone.
    testbed.unplug();
    ASSERT_TRUE (waitUntil ([&] { return removed.count() == 1; }, 5000)) << "the removal was not heard";
    EXPECT_EQ (removed.devices[0], std::make_pair (1, 5));
}
