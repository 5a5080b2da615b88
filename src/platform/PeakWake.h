#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

/** One wake asked for by the owner of level meters at rest: called once, from whichever thread
    sees it first, when a peak above the floor is measured or the meters stop measuring. The
    measuring threads call peak() at every block; while nothing is asked for it costs them an
    atomic load. */
class PeakWake
{
public:
    /** Asks for the wake, replacing one asked for before; an empty function asks for none. */
    void arm (float floorMagnitude, std::function<void()> wake)
    {
        const std::scoped_lock guard (lock);
        floor = floorMagnitude;
        pending = std::move (wake);
        armed = pending != nullptr;
    }

    /** A block measured with this highest magnitude on any of its channels. */
    void peak (float magnitude)
    {
        if (! armed.load (std::memory_order_relaxed))
            return;

        std::function<void()> wake;

        {
            const std::scoped_lock guard (lock);

            if (pending == nullptr || magnitude <= floor)
                return;

            wake = std::exchange (pending, nullptr);
            armed = false;
        }

        // Called without the lock: the wake may ask for the next one.
        wake();
    }

    /** The meters stopped measuring: whoever waits for a peak should look now. */
    void fire()
    {
        std::function<void()> wake;

        {
            const std::scoped_lock guard (lock);
            wake = std::exchange (pending, nullptr);
            armed = false;
        }

        if (wake != nullptr)
            wake();
    }

private:
    std::mutex lock;
    std::function<void()> pending;
    float floor = 0.0f;
    std::atomic<bool> armed { false };
};
