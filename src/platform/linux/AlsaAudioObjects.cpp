/*
 * Presents the sound cards as audio objects with properties, and tells listeners when a property
 * changes. Property calls look a card up under one lock and pass the request to it; reading the
 * device list or asking for a card's controls first compares the known cards with those udev
 * shows. An event thread waits on the control handles of a snapshot of the cards, turns ALSA
 * events into property addresses and calls the listeners without the lock. The sound server's
 * callbacks only note a rate change and wake that thread, which does the telling.
 */
#include "platform/linux/AlsaAudioObjects.h"
#include "platform/PropertyData.h"
#include "platform/TextNumbers.h"
#include "platform/linux/UsbDevicePlaces.h"

#include <libudev.h>

namespace
{
    bool matches (uint32_t registered, uint32_t changed, uint32_t wildcard)
    {
        return registered == wildcard || registered == changed;
    }

    // Only the registered address may hold wildcards. A listener for a selector in any scope hears
    // that selector's change in the input scope, provided the element fits too.
    bool heardBy (const AudioObjectPropertyAddress& registered, const AudioObjectPropertyAddress& changed)
    {
        return matches (registered.mSelector, changed.mSelector, kAudioObjectPropertySelectorWildcard)
            && matches (registered.mScope, changed.mScope, kAudioObjectPropertyScopeWildcard)
            && matches (registered.mElement, changed.mElement, kAudioObjectPropertyElementWildcard);
    }

    // Compares wildcards as plain values, unlike heardBy: this finds a repeated registration, not
    // a listener concerned by a change.
    bool sameAddress (const AudioObjectPropertyAddress& a, const AudioObjectPropertyAddress& b)
    {
        return a.mSelector == b.mSelector && a.mScope == b.mScope && a.mElement == b.mElement;
    }

    // udev gives null for an attribute the device lacks, which becomes an empty text here.
    juce::String attribute (udev_device* device, const char* name)
    {
        const auto* value = udev_device_get_sysattr_value (device, name);
        return value != nullptr ? juce::String::fromUTF8 (value).trim() : juce::String();
    }

    /** The sound cards udev knows, by index, with what their USB device tells where they sit on USB. */
    std::map<int, AlsaUsbDevice> presentCards (udev* context)
    {
        std::map<int, AlsaUsbDevice> present;
        auto* enumerate = udev_enumerate_new (context);

        if (enumerate == nullptr)
            return present;

        udev_enumerate_add_match_subsystem (enumerate, "sound");
        udev_enumerate_scan_devices (enumerate);
        udev_list_entry* entry = nullptr;

        udev_list_entry_foreach (entry, udev_enumerate_get_list_entry (enumerate))
        {
            auto* device = udev_device_new_from_syspath (context, udev_list_entry_get_name (entry));

            // A device can go away between the scan and this lookup.
            if (device == nullptr)
                continue;

            const juce::String sysname (udev_device_get_sysname (device));

            // The sound subsystem also lists entries such as "controlC1" and "pcmC1D0p"; only
            // "card1" gives an index, here 1. The parser accepts a sign, so "card-1" would read as
            // -1 and is kept out by the check against 0.
            if (const auto card = sysname.startsWith ("card") ? TextNumbers::whole<int> (sysname.substring (4).toStdString()) : std::nullopt;
                card && *card >= 0)
            {
                AlsaUsbDevice usbDevice;

                // The parent belongs to the child device and is not referenced separately, so
                // everything needed from it must be copied before the child is released below.
                if (auto* usb = udev_device_get_parent_with_subsystem_devtype (device, "usb", "usb_device"))
                {
                    usbDevice = { attribute (usb, "product"), attribute (usb, "manufacturer"),
                                  juce::File (juce::String::fromUTF8 (udev_device_get_syspath (usb))).getChildFile ("descriptors"), {} };

                    if (const auto place = UsbDevicePlaces::describe (usb))
                        usbDevice.identity = UsbDevicePlaces::identityOf (context, *place);
                }

                // A card without a USB parent is entered too, with empty details, so it still
                // counts as present.
                present[*card] = usbDevice;
            }

            udev_device_unref (device);
        }

        udev_enumerate_unref (enumerate);
        return present;
    }
}

AlsaAudioObjects::AlsaAudioObjects (juce::File folder, juce::String pipeWireRemote)
    : asoundFolder (std::move (folder)),
      soundServer (std::move (pipeWireRemote)),
      udevContext (udev_new())
{
    {
        // The first scan comes before the event thread starts, so its first round already has the
        // cards to wait on.
        const std::scoped_lock guard (lock);
        rescanCards();
    }

    // A listener called from the event thread may be waiting for the message thread, so an end
    // on the message thread keeps messages flowing.
    eventThread.start ([this] (auto& round) { return watchCards (round); },
                       [this] (auto& round) { return handleCardEvents (round); },
                       DescriptorWatcher::Ending::handlingMessages);

    // The server's thread only marks the change: listeners are called from this service's own.
    soundServer.setChangeCallback ([this]
    {
        // The flag is set before the wake, so the woken thread finds it.
        rateChanged = true;
        eventThread.wake();
    });

    // A stream opened elsewhere changes what the card's stream files say, which the kernel
    // tells nobody; the server's node for the card does.
    soundServer.setCardChangeCallback ([this] (int index)
    {
        {
            // A lock of its own, held only briefly: the server's thread need not wait for a card
            // scan or a property call that holds the main lock.
            const std::scoped_lock guard (rateChangeLock);
            cardsWithRateChange.insert (index);
        }

        eventThread.wake();
    });
}

AlsaAudioObjects::~AlsaAudioObjects()
{
    // The order matters: the callbacks use this object and wake the event thread, so they are
    // taken back first. The thread uses the watched cards until it has stopped, so the lists are
    // emptied only after that, and then need no lock.
    soundServer.setChangeCallback ({});
    soundServer.setCardChangeCallback ({});

    eventThread.stop();
    watched.clear();
    cards.clear();

    if (udevContext != nullptr)
        udev_unref (udevContext);
}

// Brings the known cards in line with udev. The caller must hold the lock. Dead and missing cards
// go first, so that a card replugged under its old index is opened afresh by the second loop in
// the same call.
void AlsaAudioObjects::rescanCards()
{
    const auto present = udevContext != nullptr ? presentCards (udevContext) : std::map<int, AlsaUsbDevice>();
    bool changed = false;

    for (auto it = cards.begin(); it != cards.end();)
    {
        // A card replugged between two scans may come back under the same index; its old handle is dead.
        if (present.count (it->second->getIndex()) == 0 || ! it->second->isAlive())
        {
            const auto object = it->first;
            // Object numbers come from card indexes and are used again, so a listener left behind
            // would hear a different card that later takes the same index. A replugged card's
            // listeners must therefore be registered again.
            std::erase_if (listeners, [object] (const Listener& l) { return l.object == object; });
            it = cards.erase (it);
            changed = true;
        }
        else
        {
            ++it;
        }
    }

    for (auto& [index, usb] : present)
    {
        const auto object = firstCardObject + (AudioObjectID) index;

        if (cards.count (object) > 0)
            continue;

        // A card that cannot be opened is not entered, so the next scan tries it again.
        if (auto card = AlsaCard::open (index, asoundFolder.getChildFile ("card" + juce::String (index)), usb, soundServer))
        {
            cards[object] = std::move (card);
            changed = true;
        }
    }

    // The event thread may be waiting on the old set of handles; the wake makes it collect them
    // again.
    if (changed)
        eventThread.wake();
}

std::optional<AlsaCardControls> AlsaAudioObjects::cardControls (int cardIndex)
{
    const std::scoped_lock guard (lock);
    // Scans first, so that a card plugged in a moment ago is found without anyone having read the
    // device list.
    rescanCards();
    const auto card = cards.find (firstCardObject + (AudioObjectID) cardIndex);

    if (card == cards.end())
        return std::nullopt;

    return card->second->getControls();
}

OSStatus AlsaAudioObjects::readProperty (AudioObjectID object, const AudioObjectPropertyAddress& address, std::vector<uint8_t>& value)
{
    const std::scoped_lock guard (lock);

    if (object == kAudioObjectSystemObject)
    {
        if (address.mSelector != kAudioHardwarePropertyDevices)
            return kAudioHardwareUnknownPropertyError;

        // The device list is brought up to date whenever it is read; reads of a card's own
        // properties use the cards already known.
        rescanCards();
        value.clear();

        for (auto& [id, card] : cards)
        {
            // Such a card is left out of the list but stays known, so its object number still
            // answers property calls.
            if (! card->getControls().fadersAndMutesFound())
                continue;

            const auto* bytes = reinterpret_cast<const uint8_t*> (&id);
            value.insert (value.end(), bytes, bytes + sizeof (id));
        }

        return kAudioHardwareNoError;
    }

    const auto card = cards.find (object);
    return card != cards.end() ? card->second->getProperty (address, value) : kAudioHardwareBadObjectError;
}

OSStatus AlsaAudioObjects::getPropertyDataSize (AudioObjectID object, const AudioObjectPropertyAddress& address, uint32_t& dataSize)
{
    // The whole value is read just to learn its size. A list may change before the data is
    // fetched, which getPropertyData allows for by cutting lists to the room given.
    std::vector<uint8_t> value;
    const auto status = readProperty (object, address, value);
    dataSize = status == kAudioHardwareNoError ? (uint32_t) value.size() : 0;
    return status;
}

OSStatus AlsaAudioObjects::getPropertyData (AudioObjectID object, const AudioObjectPropertyAddress& address, uint32_t& ioDataSize, void* data)
{
    std::vector<uint8_t> value;

    if (const auto status = readProperty (object, address, value); status != kAudioHardwareNoError)
        return status;

    // The system object answers only for the device list, so its values are always lists. With
    // room for two of three devices the caller gets two and ioDataSize says how many bytes were
    // written, while a single value that does not fit is an error.
    const bool isList = object == kAudioObjectSystemObject || address.mSelector == kAudioDevicePropertyStreamConfiguration;
    return PropertyData::copyOut (value, isList, ioDataSize, data);
}

OSStatus AlsaAudioObjects::getStringPropertyData (AudioObjectID object, const AudioObjectPropertyAddress& address, juce::String& value)
{
    const std::scoped_lock guard (lock);
    const auto card = cards.find (object);
    return card != cards.end() ? card->second->getString (address, value) : kAudioHardwareBadObjectError;
}

OSStatus AlsaAudioObjects::setPropertyData (AudioObjectID object, const AudioObjectPropertyAddress& address, uint32_t dataSize, const void* data)
{
    const std::scoped_lock guard (lock);

    if (object == kAudioObjectSystemObject)
        return kAudioHardwareIllegalOperationError;

    const auto card = cards.find (object);
    return card != cards.end() ? card->second->setProperty (address, dataSize, data) : kAudioHardwareBadObjectError;
}

OSStatus AlsaAudioObjects::addPropertyListener (AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                AudioObjectPropertyListenerProc proc, void* clientData)
{
    const std::scoped_lock guard (lock);

    // Does not scan, so a card must already be known before it can be listened to.
    if (proc == nullptr || (object != kAudioObjectSystemObject && cards.count (object) == 0))
        return kAudioHardwareBadObjectError;

    // Registering the same listener twice succeeds without a second entry, which would have it
    // called twice for one change.
    for (auto& existing : listeners)
        if (existing.object == object && existing.proc == proc && existing.clientData == clientData && sameAddress (existing.address, address))
            return kAudioHardwareNoError;

    listeners.push_back ({ object, address, proc, clientData });
    return kAudioHardwareNoError;
}

// Drops a card whose handle reported its end. Another thread's scan may already have put a new
// card under the same number, so the entry goes only if it is still this very card; otherwise the
// new card and its listeners would be lost.
void AlsaAudioObjects::forgetCard (AudioObjectID object, const std::shared_ptr<AlsaCard>& card)
{
    const std::scoped_lock guard (lock);
    const auto known = cards.find (object);

    if (known == cards.end() || known->second != card)
        return;

    cards.erase (known);
    std::erase_if (listeners, [object] (const Listener& l) { return l.object == object; });
}

void AlsaAudioObjects::tellListeners (AudioObjectID object, const std::vector<AudioObjectPropertyAddress>& changed)
{
    // Copies of the listeners are gathered under the lock and called after it is released, so a
    // listener can read properties or register others. One removed in between may still get this
    // last call.
    std::vector<std::pair<Listener, std::vector<AudioObjectPropertyAddress>>> calls;

    {
        const std::scoped_lock guard (lock);

        for (auto& listener : listeners)
        {
            if (listener.object != object)
                continue;

            std::vector<AudioObjectPropertyAddress> heard;

            for (auto& address : changed)
                if (heardBy (listener.address, address))
                    heard.push_back (address);

            // Each listener gets one call with all the addresses it hears from this change, and
            // none if it hears nothing.
            if (! heard.empty())
                calls.emplace_back (listener, std::move (heard));
        }
    }

    for (auto& [listener, heard] : calls)
        listener.proc (object, (uint32_t) heard.size(), heard.data(), listener.clientData);
}

void AlsaAudioObjects::readEvents (const std::shared_ptr<AlsaCard>& card)
{
    const auto object = firstCardObject + (AudioObjectID) card->getIndex();
    snd_ctl_event_t* event = nullptr;
    snd_ctl_elem_id_t* id = nullptr;
    // Allocated once, ahead of the loop: this is stack memory, freed only when the function
    // returns, so allocating for each event would pile up.
    snd_ctl_event_alloca (&event);
    snd_ctl_elem_id_alloca (&id);
    std::vector<std::vector<AudioObjectPropertyAddress>> changes;
    int result = 0;

    while ((result = snd_ctl_read (card->getEventHandle(), event)) > 0)
    {
        const auto mask = snd_ctl_event_elem_get_mask (event);
        const auto described = (mask & (SND_CTL_EVENT_MASK_INFO | SND_CTL_EVENT_MASK_TLV)) != 0;

        // The removal mask has all bits set, so it is compared as a whole; tested bit by bit it
        // would pass for a change of value and description. An event that only adds an element is
        // passed over as well.
        if (snd_ctl_event_get_type (event) != SND_CTL_EVENT_ELEM || mask == SND_CTL_EVENT_MASK_REMOVE
            || ((mask & SND_CTL_EVENT_MASK_VALUE) == 0 && ! described))
            continue;

        snd_ctl_event_elem_get_id (event, id);
        std::vector<AudioObjectPropertyAddress> addresses;

        {
            // The card's controls are changed only under the lock, which readers hold too.
            const std::scoped_lock guard (lock);
            // A changed description, such as a range or dB scale, takes precedence even when the
            // same event also reports a new value.
            addresses = described ? card->describeAgain (id) : card->addressesChangedBy (id);
        }

        if (! addresses.empty())
            changes.push_back (std::move (addresses));
    }

    // Told only after the reading has ended, in the order the events came and before a lost card
    // is forgotten, because forgetting it drops its listeners.
    for (auto& change : changes)
        tellListeners (object, change);

    if (result == -ENODEV)
        forgetCard (object, card);
}

// Prepares a round of waiting. The copies in watched share ownership of the cards, so their
// handles stay open during the wait even if another thread's scan drops a card.
bool AlsaAudioObjects::watchCards (DescriptorWatcher::Round& round)
{
    {
        const std::scoped_lock guard (lock);
        watched.clear();

        for (auto& [id, card] : cards)
            watched.push_back (card);
    }

    watchedPlaces.clear();

    for (auto& card : watched)
    {
        // An error counts as no descriptors, yet the card still gets a place below, because
        // watched and watchedPlaces are read by the same index.
        const auto count = std::max (0, snd_ctl_poll_descriptors_count (card->getEventHandle()));
        // A position rather than a pointer, since the resize for a later card may move the
        // storage. If the round already holds one descriptor and two cards add one each, they
        // start at 1 and 2.
        const auto first = round.descriptors.size();
        round.descriptors.resize (first + (size_t) count);
        watchedPlaces.emplace_back (first, snd_ctl_poll_descriptors (card->getEventHandle(), round.descriptors.data() + first, (unsigned int) count));
    }

    return true;
}

bool AlsaAudioObjects::handleCardEvents (DescriptorWatcher::Round& round)
{
    // A wake hands over the sound server's changes, or a new set of cards to wait on.
    if (round.woken)
    {
        std::set<int> changedCards;

        {
            const std::scoped_lock guard (rateChangeLock);
            // Swapping empties the shared set at once, so listeners are called without this lock
            // and changes arriving meanwhile are kept for the next wake.
            changedCards.swap (cardsWithRateChange);
        }

        const auto everyCard = rateChanged.exchange (false);

        // With only index 2 in the set, just card 2's listeners are told; a change of the server
        // as a whole reaches those of all watched cards.
        for (auto& card : watched)
            if (everyCard || changedCards.count (card->getIndex()) != 0)
                tellListeners (firstCardObject + (AudioObjectID) card->getIndex(),
                               { { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMaster } });

        // Card events pending at the same time are not lost: they stay unread in their handles.
        return true;
    }

    for (size_t i = 0; i < watched.size(); ++i)
    {
        unsigned short revents = 0;
        const auto [first, count] = watchedPlaces[i];

        // ALSA translates the descriptors' results itself, so they are not read directly. A card
        // that gave no descriptors is skipped.
        if (count <= 0 || snd_ctl_poll_descriptors_revents (watched[i]->getEventHandle(), round.descriptors.data() + first, (unsigned int) count, &revents) < 0)
            continue;

        // Errors are checked before input, because a handle may report both once its card is gone.
        // Left in the set, a dead handle would end every wait at once.
        if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            forgetCard (firstCardObject + (AudioObjectID) watched[i]->getIndex(), watched[i]);
        else if ((revents & POLLIN) != 0)
            readEvents (watched[i]);
    }

    return true;
}
