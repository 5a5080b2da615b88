/*
 * Sets up the simulated microphones, hands out the services that act on them, and offers the
 * controls that change them and read them back. Everything shares one SimCore, and its lock guards
 * the state. Where a change must reach USB, presence, power or the meters, the lock is released
 * first, because the static report, send and tellWake take it themselves. Audio property news goes
 * another way: it is queued in the core, and the notifier thread calls the listeners. The
 * destructor ends that thread before the members go.
 */
#include "platform/sim/SimulatedKestrola.h"

#include "platform/JoinHandlingMessages.h"
#include "platform/sim/SimAudioObjects.h"
#include "platform/sim/SimLevelMeters.h"
#include "platform/sim/SimPresencePower.h"
#include "platform/sim/SimUsbBus.h"

#include <algorithm>
#include <BuildConstants.h>
#include <juce_events/juce_events.h>

SimulatedKestrola::SimulatedKestrola (bool attached, int microphones)
    : core (std::make_shared<SimCore>()),
      audio (std::make_unique<SimAudioObjects> (core)),
      usb (std::make_unique<SimUsbBus> (core)),
      presenceService (std::make_unique<SimPresence> (core)),
      powerService (std::make_unique<SimPower> (core)),
      meters (std::make_unique<SimLevelMeters> (core))
{
    core->otherDevices.push_back ({ builtInDeviceId, "Built-in Audio", "Generic", true, true });
    // Asking for 0 still gives one microphone, which openMasterPort relies on; asking for too many
    // gives maxMicrophones.
    core->microphones.resize ((size_t) juce::jlimit (1, maxMicrophones, microphones));

    for (size_t i = 0; i < core->microphones.size(); ++i)
    {
        auto& m = core->microphones[i];
        // The second microphone, index 1, gets serial KT2404000002 and port 1-2, so both tell the
        // microphones apart.
        m.place = { "KT2404" + juce::String ((int) i + 1).paddedLeft ('0', 6), "1-" + juce::String ((int) i + 1) };
        m.inputId = objectOf (Side::input, (int) i);
        m.outputId = objectOf (Side::output, (int) i);
        m.audioName = BuildConstants::productName;
        m.audioManufacturer = BuildConstants::manufacturerName;
        // Input starts with elements 1 and 2 set, output with element 0 as well; getSnapshot reads
        // the same ones.
        m.sides[0].volume[1] = m.sides[0].volume[2] = 12.0f;
        m.sides[1].volume[0] = m.sides[1].volume[1] = m.sides[1].volume[2] = 0.0f;
        m.presenceProperties.set ("VendorID", BuildConstants::usbVendorId);
        m.presenceProperties.set ("ProductID", BuildConstants::usbProductId);
        m.presenceProperties.set ("Product", BuildConstants::productName);

        if (attached)
        {
            // Nothing is reported here, since no one can have registered yet. Services find an
            // attached microphone when they register.
            m.attached = true;
            m.service = core->nextService++;
            core->serviceOwners[m.service] = i;
        }
    }

    // Comes last: the core is filled in above without its lock, which holds only while no other
    // thread uses it.
    startNotifier();
}

SimulatedKestrola::~SimulatedKestrola()
{
    // The thread must be joined before its std::thread is destroyed, or the program would be
    // terminated.
    stopNotifier();
}

AudioObjects& SimulatedKestrola::audioObjects()  { return *audio; }
UsbBus& SimulatedKestrola::usbBus()              { return *usb; }
Presence& SimulatedKestrola::presence()          { return *presenceService; }
Power& SimulatedKestrola::power()                { return *powerService; }
LevelMeters& SimulatedKestrola::levelMeters()    { return *meters; }

MicrophoneStatus SimulatedKestrola::microphoneStatus()
{
    const std::scoped_lock lock (core->lock);
    // One attached microphone is enough for ready, whichever it is.
    const auto attached = std::any_of (core->microphones.begin(), core->microphones.end(), [] (const SimMicrophone& m) { return m.attached; });
    return attached ? MicrophoneStatus::ready : MicrophoneStatus::notConnected;
}

std::vector<TroubleshootingLine> SimulatedKestrola::troubleshootingLines()
{
    std::vector<TroubleshootingLine> lines;
    const std::scoped_lock lock (core->lock);

    for (size_t i = 0; i < core->microphones.size(); ++i)
    {
        const auto& place = core->microphones[i].place;
        const auto fact = "Simulated " + juce::String (BuildConstants::productName) + " on port " + place.portPath + ", "
                          + (place.serial.isNotEmpty() ? "serial " + place.serial : juce::String ("no serial number"));

        if (core->microphones[i].attached)
        {
            lines.push_back ({ true, fact, {} });
        }
        else
        {
            // The simulator's commands reach any microphone but the first by its serial number only.
            const auto command = i == 0 ? juce::String ("kestrola-sim plug")
                                        : place.serial.isNotEmpty() ? "kestrola-sim --serial " + place.serial + " plug" : juce::String();
            // A microphone other than the first with no serial number cannot be reached by a
            // command, so its advice names none. The second one by default gets "kestrola-sim
            // --serial KT2404000002 plug".
            lines.push_back ({ false, fact + ": unplugged", command.isNotEmpty() ? "Plug it in: " + command : "Plug it in" });
        }
    }

    lines.push_back ({ true, "Sound server for the level meters: simulated", {} });
    return lines;
}

void SimulatedKestrola::startNotifier()
{
    // The thread holds its own share of the core, so it does not depend on this object's members.
    notifier = std::thread ([c = core]
    {
        std::unique_lock lock (c->lock);

        for (;;)
        {
            // Waiting releases the lock, so others can queue notifications. Checking the condition
            // under the lock also covers news queued before the wait began.
            c->notificationsWaiting.wait (lock, [&] { return c->stopping || ! c->notifications.empty(); });

            // Stopping goes before the queue: notifications still waiting are dropped, not
            // delivered.
            if (c->stopping)
                return;

            const auto notification = std::move (c->notifications.front());
            c->notifications.pop_front();

            // Listeners are copied with the addresses they heard, so the calls below need neither
            // the lock nor the core's list, which may change meanwhile.
            std::vector<std::pair<SimListener, std::vector<AudioObjectPropertyAddress>>> calls;

            for (auto& listener : c->listeners)
                if (auto heard = addressesHeardBy (listener, notification); ! heard.empty())
                    calls.emplace_back (listener, std::move (heard));

            // Set under the same lock that took the notification off the queue, so
            // allNotificationsDelivered cannot see an empty queue and miss the calls about to be
            // made.
            c->delivering = true;
            lock.unlock();

            // A listener gets one call for a notification, with all the addresses it heard. The
            // lock is free, so it may read or change the simulated state.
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
        // The flag is set under the lock so that the notifier cannot check it, find it unset and
        // then fall asleep after the wake-up has passed.
        const std::scoped_lock lock (core->lock);
        core->stopping = true;
        core->alive = false;
    }

    core->notificationsWaiting.notify_all();

    // A listener may be waiting for the message thread; keep it running while the thread ends.
    joinHandlingMessages (notifier);
}

AudioObjectID SimulatedKestrola::objectOf (Side side, int microphone)
{
    // Ids go in pairs, input then output: microphone 0 has inputDeviceId and the next id, and the
    // output of microphone 2 is inputDeviceId + 5.
    return inputDeviceId + (AudioObjectID) (2 * microphone) + (side == Side::input ? 0 : 1);
}

int SimulatedKestrola::getMicrophoneCount() const
{
    const std::scoped_lock lock (core->lock);
    return (int) core->microphones.size();
}

int SimulatedKestrola::findMicrophone (const juce::String& serial) const
{
    const std::scoped_lock lock (core->lock);

    // The first match wins. An empty serial finds the first microphone that has none, and -1 means
    // no match.
    for (size_t i = 0; i < core->microphones.size(); ++i)
        if (core->microphones[i].place.serial == serial)
            return (int) i;

    return -1;
}

// Changes the place without reporting anything, even for an attached microphone. As in the other
// methods that take an index, at() throws std::out_of_range for one that does not exist.
void SimulatedKestrola::setUsbPlace (const UsbPlace& place, int microphone)
{
    const std::scoped_lock lock (core->lock);
    core->microphones.at ((size_t) microphone).place = place;
}

void SimulatedKestrola::plug (int microphone)
{
    UsbService service = 0;
    juce::NamedValueSet properties;

    {
        const std::scoped_lock lock (core->lock);
        auto& m = core->microphones.at ((size_t) microphone);

        // Plugging in twice does nothing, so there is no second arrival and the service id stays.
        if (m.attached)
            return;

        m.attached = true;
        m.listingsSincePlug = 0;
        // Each plugging in gets a new id, which lets handles and plug-ins from an earlier one
        // notice that their device is gone. Earlier ids keep their entries in serviceOwners, so
        // they can still be released.
        service = m.service = core->nextService++;
        core->serviceOwners[service] = (size_t) microphone;
        properties = core->presenceOf (m);
    }

    // The lock is free by now, as both reports take it. USB is posted before presence, here and in
    // unplug.
    SimUsbBus::report (core, UsbNotification::firstMatch, service);
    SimPresence::report (core, properties, true);
}

void SimulatedKestrola::unplug (int microphone)
{
    UsbService service = 0;
    juce::NamedValueSet properties;

    {
        const std::scoped_lock lock (core->lock);
        auto& m = core->microphones.at ((size_t) microphone);

        // A microphone already gone has no service to report, so nothing is sent.
        if (! m.attached)
            return;

        // Its identity among those present when it went, as the services saw it last.
        properties = core->presenceOf (m);
        m.attached = false;
        // The microphone's id becomes 0, which marks it as not on the bus, while the old id is
        // kept for the terminated report. openedBy is left alone, so a handle still open can be
        // closed or destroyed in the usual way.
        service = std::exchange (m.service, 0);

        // The microphone's audio objects are gone, and with them their listeners and pending news.
        const auto isMicrophoneObject = [&] (AudioObjectID id) { return id == m.inputId || id == m.outputId; };
        std::erase_if (core->listeners, [&] (const SimListener& l) { return isMicrophoneObject (l.object); });
        std::erase_if (core->notifications, [&] (const SimNotification& n) { return isMicrophoneObject (n.object); });
    }

    SimUsbBus::report (core, UsbNotification::terminated, service);
    SimPresence::report (core, properties, false);

    // Meters of the microphone gone measure no more.
    SimLevelMeters::tellWake (*core);
}

bool SimulatedKestrola::isAttached (int microphone) const
{
    const std::scoped_lock lock (core->lock);
    return core->microphones.at ((size_t) microphone).attached;
}

void SimulatedKestrola::setVolume (Side side, uint32_t element, float decibels, int microphone)
{
    const std::scoped_lock lock (core->lock);
    core->changeVolume (core->microphones.at ((size_t) microphone), side, element, decibels);
}

void SimulatedKestrola::setMute (Side side, bool muted, int microphone)
{
    const std::scoped_lock lock (core->lock);
    core->changeMute (core->microphones.at ((size_t) microphone), side, muted);
}

void SimulatedKestrola::setPlayThru (bool on, int microphone)
{
    const std::scoped_lock lock (core->lock);
    core->changePlayThru (core->microphones.at ((size_t) microphone), on);
}

void SimulatedKestrola::setDataSource (uint32_t source, int microphone)
{
    const std::scoped_lock lock (core->lock);
    core->changeDataSource (core->microphones.at ((size_t) microphone), source);
}

void SimulatedKestrola::setSignal (Side side, float leftDb, float rightDb, int microphone)
{
    {
        const std::scoped_lock lock (core->lock);
        auto* levels = core->microphones.at ((size_t) microphone).signalDb[side == Side::input ? 0 : 1];
        // Levels are capped at 0 dB: 6 becomes 0 and -12 stays. A channel with a level set no
        // longer follows the demo signal, and the other side keeps its own state.
        levels[0] = juce::jmin (0.0f, leftDb);
        levels[1] = juce::jmin (0.0f, rightDb);
    }

    // As a stream would: the next block has the new level.
    SimLevelMeters::tellWake (*core);
}

bool SimulatedKestrola::setNominalRate (Side side, double hz, int microphone)
{
    const std::scoped_lock lock (core->lock);
    // The core decides whether the rate is accepted; any status but kAudioHardwareNoError becomes
    // false.
    return core->changeNominalRate (core->microphones.at ((size_t) microphone), side, hz) == kAudioHardwareNoError;
}

void SimulatedKestrola::setSupportedNominalRates (Side side, std::vector<double> rates, int microphone)
{
    const std::scoped_lock lock (core->lock);
    // Only the list is replaced. The side's present rate stays, even if the new list lacks it.
    SimCore::side (core->microphones.at ((size_t) microphone), side).supportedRates = std::move (rates);
}

void SimulatedKestrola::setAudioIdentity (const juce::String& name, const juce::String& manufacturer, int microphone)
{
    const std::scoped_lock lock (core->lock);
    // Takes effect in the stored names alone; no listener is told from here.
    auto& m = core->microphones.at ((size_t) microphone);
    m.audioName = name;
    m.audioManufacturer = manufacturer;
}

void SimulatedKestrola::setStreams (Side side, bool present, int microphone)
{
    const std::scoped_lock lock (core->lock);
    SimCore::side (core->microphones.at ((size_t) microphone), side).streams = present;
}

void SimulatedKestrola::hideAudioForListings (int listings, int microphone)
{
    const std::scoped_lock lock (core->lock);
    core->microphones.at ((size_t) microphone).hiddenListings = listings;
}

AudioObjectID SimulatedKestrola::addAudioDevice (const juce::String& name, const juce::String& manufacturer, bool hasInput, bool hasOutput)
{
    const std::scoped_lock lock (core->lock);
    // Ids count upwards and are not given out again, so each added device keeps its own.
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
    // Both parts are needed: the last notification leaves the queue before its listeners are
    // called, and delivering covers that time.
    return core->notifications.empty() && ! core->delivering;
}

void SimulatedKestrola::failUsbNext (UsbFailurePoint point, IOReturn status, int microphone)
{
    const std::scoped_lock lock (core->lock);
    // There is one planned failure for each point, so a second for the same point replaces the
    // first, while different points can wait side by side. Plan masterPort on microphone 0, the
    // only one openMasterPort asks.
    core->microphones.at ((size_t) microphone).usbFailures[point] = status;
}

void SimulatedKestrola::setUsbReleaseNumber (uint16_t releaseNumber, int microphone)
{
    const std::scoped_lock lock (core->lock);
    core->microphones.at ((size_t) microphone).releaseNumber = releaseNumber;
}

std::vector<UsbControlRequest> SimulatedKestrola::getUsbRequests (int microphone) const
{
    const std::scoped_lock lock (core->lock);
    // A copy, so the caller can read it without the lock. It holds at most the latest
    // maxRecordedRequests; the full count is in the snapshot.
    return core->microphones.at ((size_t) microphone).usbRequests;
}

UsbEndpointStats SimulatedKestrola::getUsbStats (int microphone) const
{
    const std::scoped_lock lock (core->lock);
    const auto& m = core->microphones.at ((size_t) microphone);
    auto stats = m.usbStats;
    // Taken from openedBy, the pointer that open and close go by.
    stats.deviceOpen = m.openedBy != nullptr;
    return stats;
}

void SimulatedKestrola::setPresenceProperties (const juce::NamedValueSet& properties, int microphone)
{
    const std::scoped_lock lock (core->lock);
    core->microphones.at ((size_t) microphone).presenceProperties = properties;
}

void SimulatedKestrola::reportOtherDevice (const juce::NamedValueSet& properties, bool arrived)
{
    // The properties are passed on as given and no microphone changes, so this can stand for a
    // device the simulator does not otherwise know.
    SimPresence::report (core, properties, arrived);
}

void SimulatedKestrola::sleep()
{
    // Both messages are delivered in one go, the second without waiting for an allowance of the
    // first. Each can be allowed under its own id, and getPowerAllowances then lists it.
    SimPower::send (core, { PowerMessage::canSystemSleep, PowerMessage::systemWillSleep });
}

void SimulatedKestrola::wake()
{
    // Neither message awaits an allowance, so allowPowerChange refuses their ids.
    SimPower::send (core, { PowerMessage::systemWillPowerOn, PowerMessage::systemHasPoweredOn });
}

std::vector<PowerAllowance> SimulatedKestrola::getPowerAllowances() const
{
    const std::scoped_lock lock (core->lock);
    return core->powerAllowances;
}

SimSnapshot SimulatedKestrola::getSnapshot (int microphone) const
{
    // The lock is held throughout, so the values belong to one moment and cannot mix the states
    // before and after a change.
    const std::scoped_lock lock (core->lock);
    SimSnapshot snapshot;
    const auto& m = core->microphones.at ((size_t) microphone);
    const auto& input = m.sides[0];
    const auto& output = m.sides[1];

    snapshot.serial = m.place.serial;
    snapshot.portPath = m.place.portPath;
    snapshot.identity = core->identityOf (m);
    snapshot.attached = m.attached;
    // Input elements 1 and 2 move to indexes 0 and 1, while the output's elements below keep their
    // indexes.
    snapshot.inVolume[0] = input.volume[1];
    snapshot.inVolume[1] = input.volume[2];
    std::copy (std::begin (output.volume), std::end (output.volume), snapshot.outVolume);
    snapshot.inMute = input.mute;
    snapshot.outMute = output.mute;
    snapshot.playThru = m.playThru;
    snapshot.rateIn = input.rate;
    snapshot.rateOut = output.rate;
    std::copy (std::begin (m.usbStats.monitorLevel), std::end (m.usbStats.monitorLevel), snapshot.monitorLevel);
    snapshot.usbRequests = m.usbRequests;
    snapshot.usbRequestCount = m.usbRequestCount;
    // With no microphone metered the optional is empty and equals no index, so this is false. It
    // stays true for a microphone unplugged while its meters are open.
    snapshot.meterOpen = core->meteredMicrophone == (size_t) microphone;
    std::copy (std::begin (m.signalDb[0]), std::end (m.signalDb[0]), snapshot.signalIn);
    std::copy (std::begin (m.signalDb[1]), std::end (m.signalDb[1]), snapshot.signalOut);
    return snapshot;
}
