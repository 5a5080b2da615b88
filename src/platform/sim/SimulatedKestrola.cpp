/*
 * Ties the simulated services to one shared core and offers the controls that move it: plugging,
 * changes made elsewhere, armed failures, sleep and wake. Each control takes the core's lock for
 * its change; USB, presence and power news then goes out through static senders that lock for
 * themselves. Audio property news takes another path, a queue in the core that a notifier thread
 * empties by calling the listeners without the lock. That thread starts at the end of construction
 * and is joined in the destructor.
 */
#include "platform/sim/SimulatedKestrola.h"

#include "platform/JoinHandlingMessages.h"
#include "platform/sim/SimAudioObjects.h"
#include "platform/sim/SimLevelMeters.h"
#include "platform/sim/SimPresencePower.h"
#include "platform/sim/SimUsbBus.h"

#include <BuildConstants.h>
#include <juce_events/juce_events.h>

SimulatedKestrola::SimulatedKestrola (bool attached)
    : core (std::make_shared<SimCore>()),
      audio (std::make_unique<SimAudioObjects> (core)),
      usb (std::make_unique<SimUsbBus> (core)),
      presenceService (std::make_unique<SimPresence> (core)),
      powerService (std::make_unique<SimPower> (core)),
      meters (std::make_unique<SimLevelMeters> (core))
{
    core->audioName = BuildConstants::productName;
    core->audioManufacturer = BuildConstants::manufacturerName;
    core->otherDevices.push_back ({ builtInDeviceId, "Built-in Audio", "Generic", true, true });
    // Index 0 of sides is the input, whose volume elements are 1 and 2; index 1 is the output,
    // which also has a master at element 0.
    core->sides[0].volume[1] = core->sides[0].volume[2] = 12.0f;
    core->sides[1].volume[0] = core->sides[1].volume[1] = core->sides[1].volume[2] = 0.0f;
    core->presenceProperties.set ("VendorID", BuildConstants::usbVendorId);
    core->presenceProperties.set ("ProductID", BuildConstants::usbProductId);
    core->presenceProperties.set ("Product", BuildConstants::productName);

    if (attached)
    {
        core->attached = true;
        // No report is sent for a microphone present from the start, as nobody can have registered
        // yet. Both registration calls look for an attached microphone themselves.
        core->microphoneService = core->nextService++;
    }

    // Comes last: the fields above are written without the lock, which is sound only while no
    // other thread knows the core.
    startNotifier();
}

SimulatedKestrola::~SimulatedKestrola()
{
    // The thread must be joined before the members go, since destroying a joinable std::thread
    // terminates the program.
    stopNotifier();
}

AudioObjects& SimulatedKestrola::audioObjects()  { return *audio; }
UsbBus& SimulatedKestrola::usbBus()              { return *usb; }
Presence& SimulatedKestrola::presence()          { return *presenceService; }
Power& SimulatedKestrola::power()                { return *powerService; }
LevelMeters& SimulatedKestrola::levelMeters()    { return *meters; }

void SimulatedKestrola::startNotifier()
{
    // The thread holds its own reference to the core and does not use this object.
    notifier = std::thread ([c = core]
    {
        std::unique_lock lock (c->lock);

        for (;;)
        {
            // Waiting releases the lock, and the condition is tested again on each wake-up, so a
            // spurious one does no harm. Stopping is looked at first below, so news still queued
            // at shutdown is dropped.
            c->notificationsWaiting.wait (lock, [&] { return c->stopping || ! c->notifications.empty(); });

            if (c->stopping)
                return;

            const auto notification = std::move (c->notifications.front());
            c->notifications.pop_front();

            std::vector<std::pair<SimListener, std::vector<AudioObjectPropertyAddress>>> calls;

            // Listeners are copied together with the addresses they hear, so the list may change
            // during the calls. A listener removed after this point can therefore still get this
            // one notification.
            for (auto& listener : c->listeners)
                if (auto heard = addressesHeardBy (listener, notification); ! heard.empty())
                    calls.emplace_back (listener, std::move (heard));

            // Set before the lock is released. The notification has already left the queue, so
            // without this flag allNotificationsDelivered() could answer true before the listeners
            // were called.
            c->delivering = true;
            lock.unlock();

            // Runs without the lock, so a listener may use the simulator's own methods, which take
            // it.
            for (auto& [listener, heard] : calls)
                listener.proc (notification.object, (uint32_t) heard.size(), heard.data(), listener.clientData);

            lock.lock();
            c->delivering = false;
        }
    });
}

void SimulatedKestrola::stopNotifier()
{
    {
        // Set under the lock so that the change cannot fall between the notifier's test of the
        // condition and its going to sleep, which would lose the wake-up.
        const std::scoped_lock lock (core->lock);
        core->stopping = true;
        core->alive = false;
    }

    core->notificationsWaiting.notify_all();

    // A listener may be waiting for the message thread; keep it running while the thread ends.
    joinHandlingMessages (notifier);
}

void SimulatedKestrola::plug()
{
    UsbService service = 0;
    juce::NamedValueSet properties;

    {
        const std::scoped_lock lock (core->lock);

        if (core->attached)
            return;

        core->attached = true;
        core->listingsSincePlug = 0;
        // A new number for each arrival keeps references from an earlier attachment from matching
        // this one.
        service = core->microphoneService = core->nextService++;
        properties = core->presenceProperties;
    }

    // Sent after the scope above has ended, because both reports take the lock themselves.
    SimUsbBus::report (core, UsbNotification::firstMatch, service);
    SimPresence::report (core, properties, true);
}

void SimulatedKestrola::unplug()
{
    UsbService service = 0;
    juce::NamedValueSet properties;

    {
        const std::scoped_lock lock (core->lock);

        if (! core->attached)
            return;

        core->attached = false;
        // The old number is kept for the termination report, while the 0 left behind makes
        // existing device interfaces answer kIOReturnNoDevice at once, before that report is
        // delivered.
        service = std::exchange (core->microphoneService, 0);
        properties = core->presenceProperties;

        // The microphone's audio objects are gone, and with them their listeners and pending news.
        const auto isMicrophoneObject = [] (AudioObjectID id) { return id == inputDeviceId || id == outputDeviceId; };
        // A call the notifier has already begun is not stopped by this, as it works on its own
        // copies.
        std::erase_if (core->listeners, [&] (const SimListener& l) { return isMicrophoneObject (l.object); });
        std::erase_if (core->notifications, [&] (const SimNotification& n) { return isMicrophoneObject (n.object); });
    }

    SimUsbBus::report (core, UsbNotification::terminated, service);
    SimPresence::report (core, properties, false);
}

bool SimulatedKestrola::isAttached() const
{
    const std::scoped_lock lock (core->lock);
    return core->attached;
}

void SimulatedKestrola::setVolume (Side side, uint32_t element, float decibels)
{
    const std::scoped_lock lock (core->lock);
    core->changeVolume (side, element, decibels);
}

void SimulatedKestrola::setMute (Side side, bool muted)
{
    const std::scoped_lock lock (core->lock);
    core->changeMute (side, muted);
}

void SimulatedKestrola::setPlayThru (bool on)
{
    const std::scoped_lock lock (core->lock);
    core->changePlayThru (on);
}

void SimulatedKestrola::setDataSource (uint32_t source)
{
    const std::scoped_lock lock (core->lock);
    core->changeDataSource (source);
}

void SimulatedKestrola::setSignal (Side side, float leftDb, float rightDb)
{
    const std::scoped_lock lock (core->lock);
    auto* levels = core->signalDb[side == Side::input ? 0 : 1];
    // Setting a side ends the demo signal on both of its channels. For example, 3 and -20 are
    // stored as 0 and -20, which the meters show as peaks of 1.0 and 0.1.
    levels[0] = juce::jmin (0.0f, leftDb);
    levels[1] = juce::jmin (0.0f, rightDb);
}

bool SimulatedKestrola::setNominalRate (Side side, double hz)
{
    const std::scoped_lock lock (core->lock);
    return core->changeNominalRate (side, hz) == kAudioHardwareNoError;
}

void SimulatedKestrola::setSupportedNominalRates (Side side, std::vector<double> rates)
{
    const std::scoped_lock lock (core->lock);
    // Only the list is replaced; the side keeps its current rate even when the new list lacks it.
    SimCore::side (*core, side).supportedRates = std::move (rates);
}

void SimulatedKestrola::setAudioIdentity (const juce::String& name, const juce::String& manufacturer)
{
    const std::scoped_lock lock (core->lock);
    core->audioName = name;
    core->audioManufacturer = manufacturer;
}

void SimulatedKestrola::setStreams (Side side, bool present)
{
    const std::scoped_lock lock (core->lock);
    SimCore::side (*core, side).streams = present;
}

void SimulatedKestrola::hideAudioForListings (int listings)
{
    const std::scoped_lock lock (core->lock);
    core->hiddenListings = listings;
}

AudioObjectID SimulatedKestrola::addAudioDevice (const juce::String& name, const juce::String& manufacturer, bool hasInput, bool hasOutput)
{
    const std::scoped_lock lock (core->lock);
    // Ids are not derived from the name, so two devices added with the same name stay distinct.
    const auto id = core->nextDeviceId++;
    core->otherDevices.push_back ({ id, name, manufacturer, hasInput, hasOutput });
    return id;
}

int SimulatedKestrola::getDeviceListings() const
{
    const std::scoped_lock lock (core->lock);
    return core->listings;
}

int SimulatedKestrola::getListenerCount() const
{
    const std::scoped_lock lock (core->lock);
    return (int) core->listeners.size();
}

bool SimulatedKestrola::allNotificationsDelivered() const
{
    const std::scoped_lock lock (core->lock);
    // Both parts are needed: the queue is already empty while the last notification is still being
    // delivered.
    return core->notifications.empty() && ! core->delivering;
}

void SimulatedKestrola::failUsbNext (UsbFailurePoint point, IOReturn status)
{
    const std::scoped_lock lock (core->lock);
    // Each point holds one status, so arming it again before it is used replaces the earlier one.
    core->usbFailures[point] = status;
}

void SimulatedKestrola::setUsbReleaseNumber (uint16_t releaseNumber)
{
    const std::scoped_lock lock (core->lock);
    core->releaseNumber = releaseNumber;
}

std::vector<UsbControlRequest> SimulatedKestrola::getUsbRequests() const
{
    const std::scoped_lock lock (core->lock);
    return core->usbRequests;
}

UsbEndpointStats SimulatedKestrola::getUsbStats() const
{
    const std::scoped_lock lock (core->lock);
    auto stats = core->usbStats;
    // Worked out from the owner pointer, which is what open() and close() go by, and not from the
    // stored flag.
    stats.deviceOpen = core->openedBy != nullptr;
    return stats;
}

void SimulatedKestrola::setPresenceProperties (const juce::NamedValueSet& properties)
{
    const std::scoped_lock lock (core->lock);
    // Nothing is reported here. The next plug() or unplug() sends these, so a removal carries the
    // properties of that moment, not those of the arrival.
    core->presenceProperties = properties;
}

void SimulatedKestrola::reportOtherDevice (const juce::NamedValueSet& properties, bool arrived)
{
    SimPresence::report (core, properties, arrived);
}

void SimulatedKestrola::sleep()
{
    // Both messages go out in one posted call, one after the other; will-sleep does not wait for
    // can-sleep to be allowed.
    SimPower::send (core, { PowerMessage::canSystemSleep, PowerMessage::systemWillSleep });
}

void SimulatedKestrola::wake()
{
    SimPower::send (core, { PowerMessage::systemWillPowerOn, PowerMessage::systemHasPoweredOn });
}

std::vector<PowerAllowance> SimulatedKestrola::getPowerAllowances() const
{
    const std::scoped_lock lock (core->lock);
    return core->powerAllowances;
}

SimSnapshot SimulatedKestrola::getSnapshot() const
{
    // One lock for the whole copy, so all the values belong to the same moment; separate getters
    // could straddle a change.
    const std::scoped_lock lock (core->lock);
    SimSnapshot snapshot;
    const auto& input = core->sides[0];
    const auto& output = core->sides[1];

    snapshot.attached = core->attached;
    // The input has no master here, so elements 1 and 2 move down to indexes 0 and 1. The output
    // below keeps its element numbers as indexes.
    snapshot.inVolume[0] = input.volume[1];
    snapshot.inVolume[1] = input.volume[2];
    std::copy (std::begin (output.volume), std::end (output.volume), snapshot.outVolume);
    snapshot.inMute = input.mute;
    snapshot.outMute = output.mute;
    snapshot.playThru = core->playThru;
    snapshot.rateIn = input.rate;
    snapshot.rateOut = output.rate;
    std::copy (std::begin (core->usbStats.monitorLevel), std::end (core->usbStats.monitorLevel), snapshot.monitorLevel);
    snapshot.usbRequests = core->usbRequests;
    snapshot.usbRequestCount = core->usbRequestCount;
    snapshot.meterOpen = core->meterOpen;
    std::copy (std::begin (core->signalDb[0]), std::end (core->signalDb[0]), snapshot.signalIn);
    std::copy (std::begin (core->signalDb[1]), std::end (core->signalDb[1]), snapshot.signalOut);
    return snapshot;
}
