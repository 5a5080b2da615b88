/*
 * Passes simulated device arrivals, removals and power messages to the callbacks registered for
 * them. Each registration lives in the core, where a later one replaces it. The static report and
 * send copy it under the lock, then post the call, which runs without the lock so that a callback
 * may call straight back in, for instance to allowPowerChange.
 */
#include "platform/sim/SimPresencePower.h"

SimPresence::SimPresence (std::shared_ptr<SimCore> c)
    : core (std::move (c))
{
}

void SimPresence::registerDeviceCallbacks (int32_t, int32_t, PresenceCallback matching, PresenceCallback removal, void* context)
{
    std::vector<juce::NamedValueSet> present;

    {
        const std::scoped_lock lock (core->lock);
        // Storing the registration and listing the attached microphones under one lock means that
        // one plugged in meanwhile is not missed: either it is in the list, or its own report
        // finds the registration.
        core->presenceRegistration = { matching, removal, context };

        for (auto& m : core->microphones)
            if (m.attached)
                present.push_back (core->presenceOf (m));
    }

    for (auto& properties : present)
        report (core, properties, true);
}

void SimPresence::report (const std::shared_ptr<SimCore>& core, const juce::NamedValueSet& properties, bool arrived)
{
    SimPresenceRegistration registration;

    {
        const std::scoped_lock lock (core->lock);
        registration = core->presenceRegistration;
    }

    // Either callback may be null; that kind of news is then dropped.
    const auto callback = arrived ? registration.matching : registration.removal;

    if (callback == nullptr)
        return;

    SimCore::post (core, [callback, context = registration.context, properties] (SimCore&)
    {
        callback (context, kIOReturnSuccess, nullptr, properties);
    });
}

SimPower::SimPower (std::shared_ptr<SimCore> c)
    : core (std::move (c))
{
}

PowerConnection SimPower::registerForSystemPower (void* context, PowerCallback callback)
{
    const std::scoped_lock lock (core->lock);
    core->powerRegistration = { callback, context };
    return SimCore::powerConnection;
}

IOReturn SimPower::allowPowerChange (PowerConnection connection, intptr_t notificationId)
{
    const std::scoped_lock lock (core->lock);
    const auto pending = core->pendingPowerMessages.find (notificationId);

    // An allowance counts once: its entry is erased below, so a second one for the same id gets an
    // error, as does an id that awaited none.
    if (connection != SimCore::powerConnection || pending == core->pendingPowerMessages.end())
        return kIOReturnError;

    core->powerAllowances.push_back ({ pending->second, notificationId });
    core->pendingPowerMessages.erase (pending);
    return kIOReturnSuccess;
}

void SimPower::send (const std::shared_ptr<SimCore>& core, std::vector<PowerMessage> messages)
{
    SimPowerRegistration registration;

    {
        const std::scoped_lock lock (core->lock);
        registration = core->powerRegistration;
    }

    if (registration.callback == nullptr)
        return;

    SimCore::post (core, [registration, messages] (SimCore& c)
    {
        for (auto message : messages)
        {
            intptr_t notificationId = 0;

            {
                const std::scoped_lock lock (c.lock);
                notificationId = c.nextPowerNotification++;

                // These two messages await an allowance. The entry is made before the callback
                // runs, because the callback may allow the change at once.
                if (message == PowerMessage::canSystemSleep || message == PowerMessage::systemWillSleep)
                    c.pendingPowerMessages[notificationId] = message;
            }

            registration.callback (registration.context, SimCore::powerConnection, message, notificationId);
        }
    });
}
