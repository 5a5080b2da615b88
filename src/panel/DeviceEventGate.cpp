#include "panel/DeviceEventGate.h"

void DeviceEventGate::open (void* panel)
{
    const std::scoped_lock guard (mutex);
    openFor = panel;
}

void DeviceEventGate::close()
{
    const std::scoped_lock guard (mutex);
    openFor = nullptr;

    for (auto* lock : waiting)
        lock->abort();
}

bool DeviceEventGate::enter (void* panel, juce::MessageManager::Lock& lock)
{
    {
        const std::scoped_lock guard (mutex);

        if (panel == nullptr || panel != openFor)
            return false;

        waiting.insert (&lock);
    }

    const bool gained = lock.tryEnter();

    const std::scoped_lock guard (mutex);
    waiting.erase (&lock);

    // The panel may have gone while this thread waited; the message thread cannot be inside its
    // destructor now, since this thread holds the lock.
    if (gained && panel != openFor)
    {
        lock.exit();
        return false;
    }

    return gained;
}
