#pragma once

#include "unit/TestHelpers.h"
#include "device/DeviceLookup.h"
#include "device/RegisterDeviceCallBacks.h"
#include "device/SampleRate.h"
#include "device/UsbControlChannel.h"
#include "platform/sim/SimulatedKestrola.h"

#include <gtest/gtest.h>
#include <deque>
#include <mutex>

/** One event as the sink saw it, with the ids and the thread at that moment. */
struct RecordedEvent
{
    VELT_CallbackEvent event;
    bool onMessageThread;
    AudioObjectID inId;
    AudioObjectID outId;
    size_t powerAllowances;
};

/** An event sink that records every event; safe to call from any thread. */
class EventRecorder
{
public:
    explicit EventRecorder (const SimulatedKestrola& s) : sim (s) {}

    static void callback (void* owner, void*, VELT_CallbackEvent event)
    {
        auto& self = *static_cast<EventRecorder*> (owner);
        const RecordedEvent recorded { event, juce::MessageManager::getInstance()->isThisTheMessageThread(),
                                       gInAudioObjectID.load(), gOutAudioObjectID.load(),
                                       self.sim.getPowerAllowances().size() };
        const std::scoped_lock lock (self.mutex);
        self.events.push_back (recorded);
    }

    std::vector<RecordedEvent> all() const
    {
        const std::scoped_lock lock (mutex);
        return events;
    }

    int count (VELT_CallbackEvent event) const
    {
        const std::scoped_lock lock (mutex);
        return (int) std::count_if (events.begin(), events.end(), [event] (auto& e) { return e.event == event; });
    }

    std::vector<VELT_CallbackEvent> kinds() const
    {
        std::vector<VELT_CallbackEvent> result;

        for (auto& e : all())
            result.push_back (e.event);

        return result;
    }

private:
    const SimulatedKestrola& sim;
    mutable std::mutex mutex;
    std::vector<RecordedEvent> events;
};

/** Records the properties an object notifies. Registered after the device's own listener, it
    hears each notification after that listener has handled it. */
class NotificationWitness
{
public:
    explicit NotificationWitness (AudioObjectID object)
    {
        const AudioObjectPropertyAddress everything { kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard };
        Platform::audioObjects().addPropertyListener (object, everything, heard, this);
    }

    /** Notifications heard, all of them or those that carried the selector. */
    int count (uint32_t selector = kAudioObjectPropertySelectorWildcard) const
    {
        const std::scoped_lock lock (mutex);
        return (int) std::count_if (notifications.begin(), notifications.end(), [selector] (auto& selectors)
        {
            return selector == kAudioObjectPropertySelectorWildcard
                || std::find (selectors.begin(), selectors.end(), selector) != selectors.end();
        });
    }

private:
    static OSStatus heard (AudioObjectID, uint32_t number, const AudioObjectPropertyAddress* addresses, void* self)
    {
        auto& witness = *static_cast<NotificationWitness*> (self);
        std::vector<uint32_t> selectors;

        for (uint32_t i = 0; i < number; ++i)
            selectors.push_back (addresses[i].mSelector);

        const std::scoped_lock lock (witness.mutex);
        witness.notifications.push_back (std::move (selectors));
        return kAudioHardwareNoError;
    }

    mutable std::mutex mutex;
    std::vector<std::vector<uint32_t>> notifications;
};

/** A simulated microphone, installed, with the recorder as the owner of the device events.
    Leaves no device state behind for the next test. */
class DeviceTest : public testing::Test
{
protected:
    ~DeviceTest() override
    {
        clearDeviceCallbackOwner();
        gUSBdevice.reset();
        gInAudioObjectID = 0;
        gOutAudioObjectID = 0;
    }

    /** Registers the recorder and waits until the device is ready (it is attached at start). */
    void registerAndWaitUntilReady()
    {
        registerDeviceCallBacks (&recorder, EventRecorder::callback);
        ASSERT_TRUE (waitUntil ([this] { return recorder.count (DeviceReady) == 1; }));
    }

    /** Starts counting the notifications of an object (see NotificationWitness). */
    NotificationWitness& watch (AudioObjectID object)
    {
        return witnesses.emplace_back (object);
    }

    // Declared before the simulator so that they outlive its listener thread.
    EventRecorder recorder { sim };
    std::deque<NotificationWitness> witnesses;
    SimulatedKestrola sim;
    ScopedPlatform platform { sim };
};
