#pragma once

#include <juce_events/juce_events.h>

#include <mutex>
#include <set>

/** The door through which device events reach the panel.

    An event runs under the message-manager lock, so one raised on the audio service's thread is
    serialised with everything on the message thread. Closing the door (when the panel goes) also
    turns away a thread that is already waiting for that lock: after the message loop has stopped
    nobody would ever grant it, and the backend that owns the thread would hang joining it.
*/
class DeviceEventGate
{
public:
    /** Lets events for this panel in. */
    void open (void* panel);

    /** Turns every later and every waiting event away. Call on the message thread. */
    void close();

    /** Runs handler under the message-manager lock if the gate is open for this panel. */
    template <typename Handler>
    void run (void* panel, Handler&& handler)
    {
        juce::MessageManager::Lock lock;

        if (! enter (panel, lock))
            return;

        handler();
        lock.exit();
    }

private:
    bool enter (void* panel, juce::MessageManager::Lock& lock);

    std::mutex mutex;
    void* openFor = nullptr;
    std::set<juce::MessageManager::Lock*> waiting;
};
