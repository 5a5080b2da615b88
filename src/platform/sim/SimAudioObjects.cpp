/*
 * Simulates the audio object calls on top of the shared SimCore. Reads build the property's value
 * as bytes under the core's lock, and size and data queries share that one path so that they
 * agree. Writes to a microphone are checked here and then handed to SimCore's change methods
 * instead of altering its state directly. Listeners are stored in the core, and addressesHeardBy
 * works out which changes in a notification concern one of them.
 */
#include "platform/sim/SimAudioObjects.h"
#include "platform/PropertyData.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace
{
    using Side = SimulatedKestrola::Side;
    using Bytes = PropertyData::Bytes;

    using PropertyData::bytesOf;
    using PropertyData::valueOf;

    // Builds an AudioBufferList of variable length: the count first, then one entry per buffer.
    Bytes streamConfiguration (uint32_t buffers)
    {
        // The struct already contains room for one buffer, and the maximum keeps it whole when
        // there are none. With 8-byte pointers the list starts at offset 8 and an entry takes 16
        // bytes: 0 or 1 buffers need 24 bytes, 2 need 40.
        Bytes bytes (std::max (sizeof (AudioBufferList), offsetof (AudioBufferList, mBuffers) + buffers * sizeof (AudioBuffer)));
        std::memcpy (bytes.data(), &buffers, sizeof (buffers));

        for (uint32_t i = 0; i < buffers; ++i)
        {
            // Two channels and no sample memory: the list describes the layout only.
            const AudioBuffer buffer { 2, 0, nullptr };
            std::memcpy (bytes.data() + offsetof (AudioBufferList, mBuffers) + i * sizeof (AudioBuffer), &buffer, sizeof (buffer));
        }

        return bytes;
    }


    // The pointer leads into the core's own list, so it may be used only while the core's lock is
    // held.
    const SimAudioDevice* otherDevice (const SimCore& core, AudioObjectID object)
    {
        for (auto& device : core.otherDevices)
            if (device.id == object)
                return &device;

        return nullptr;
    }

    // The side is required by microphoneOf but of no interest here.
    bool objectExists (const SimCore& core, AudioObjectID object)
    {
        Side s;
        return object == kAudioObjectSystemObject || core.microphoneOf (object, s) != nullptr || otherDevice (core, object) != nullptr;
    }

    Bytes deviceList (const SimCore& core)
    {
        std::vector<AudioObjectID> ids;

        for (auto& device : core.otherDevices)
            ids.push_back (device.id);

        for (auto& m : core.microphones)
        {
            // A newly plugged microphone can stay out of the list for a while. With hiddenListings
            // at 2 and the count starting from 0, the first two lists read leave it out and the
            // third shows it. Both of its ids appear together or not at all.
            if (m.attached && m.listingsSincePlug >= m.hiddenListings)
            {
                ids.push_back (m.inputId);
                ids.push_back (m.outputId);
            }
        }

        Bytes bytes (ids.size() * sizeof (AudioObjectID));
        std::memcpy (bytes.data(), ids.data(), bytes.size());
        return bytes;
    }

    bool isSideScope (Side s, uint32_t scope)
    {
        return scope == SimCore::scopeOf (s);
    }

    // Reads one side of a microphone. An address that does not apply gives an unknown property
    // error and leaves value untouched.
    OSStatus readMicrophone (const SimMicrophone& core, Side s, const AudioObjectPropertyAddress& address, Bytes& value)
    {
        const auto& state = SimCore::side (core, s);
        const bool master = address.mElement == kAudioObjectPropertyElementMaster;

        switch (address.mSelector)
        {
            case kAudioDevicePropertyStreamConfiguration:
                // The other scope is no error but a list of 0 buffers, which is how a caller
                // learns that the device has no streams in that direction.
                value = streamConfiguration (isSideScope (s, address.mScope) && state.streams ? 1 : 0);
                return kAudioHardwareNoError;

            case kAudioDevicePropertyVolumeDecibels:
            case kAudioDevicePropertyVolumeScalar:
            {
                // This must come before the lookup below, since the element is used directly as an
                // index into the volumes.
                if (! isSideScope (s, address.mScope) || ! SimCore::hasVolumeElement (s, address.mElement))
                    return kAudioHardwareUnknownPropertyError;

                const auto decibels = state.volume[address.mElement];
                // The scalar is the position within the side's range, linear in decibels. In a
                // range from -20 to 0 dB, -5 dB gives 15 / 20 = 0.75.
                const auto scalar = (decibels - SimCore::minimumDb (s)) / (SimCore::maximumDb (s) - SimCore::minimumDb (s));
                value = bytesOf (address.mSelector == kAudioDevicePropertyVolumeDecibels ? decibels : scalar);
                return kAudioHardwareNoError;
            }

            case kAudioDevicePropertyMute:
                if (! isSideScope (s, address.mScope) || ! master)
                    return kAudioHardwareUnknownPropertyError;

                value = bytesOf ((uint32_t) (state.mute ? 1 : 0));
                return kAudioHardwareNoError;

            case kAudioDevicePropertyPlayThru:
            case kAudioDevicePropertyDataSource:
                // Play-through and data source belong to the input side alone, whereas mute exists
                // on both.
                if (s != Side::input || ! isSideScope (s, address.mScope) || ! master)
                    return kAudioHardwareUnknownPropertyError;

                // The switch is widened to 32 bits because the value's type sets the number of
                // bytes the caller receives.
                value = bytesOf (address.mSelector == kAudioDevicePropertyPlayThru ? (uint32_t) (core.playThru ? 1 : 0) : core.dataSource);
                return kAudioHardwareNoError;

            case kAudioDevicePropertyNominalSampleRate:
                if (! master)
                    return kAudioHardwareUnknownPropertyError;

                // The scope is not looked at: the side comes from the object's id, and only the
                // element has to be the master one.
                value = bytesOf (state.rate);
                return kAudioHardwareNoError;

            case kAudioStreamPropertyPhysicalFormat:
                if (! master)
                    return kAudioHardwareUnknownPropertyError;

                // The format is derived from the side's rate rather than stored, so it cannot
                // disagree with the nominal sample rate.
                value = bytesOf (linearPcmStereo16 (state.rate));
                return kAudioHardwareNoError;

            default:
                return kAudioHardwareUnknownPropertyError;
        }
    }

    // Picks the reader by the kind of object. An id that names nothing gives a bad object error; a
    // known object without the property gives an unknown property error. The caller holds the
    // core's lock.
    OSStatus readProperty (const SimCore& core, AudioObjectID object, const AudioObjectPropertyAddress& address, Bytes& value)
    {
        if (object == kAudioObjectSystemObject)
        {
            if (address.mSelector != kAudioHardwarePropertyDevices)
                return kAudioHardwareUnknownPropertyError;

            value = deviceList (core);
            return kAudioHardwareNoError;
        }

        // Set by microphoneOf, and meaningful only when that returns a microphone.
        Side s;

        if (const auto* m = core.microphoneOf (object, s))
            return readMicrophone (*m, s, address, value);

        if (const auto* device = otherDevice (core, object))
        {
            if (address.mSelector == kAudioDevicePropertyStreamConfiguration)
            {
                const bool streams = (address.mScope == kAudioObjectPropertyScopeInput && device->hasInput)
                                  || (address.mScope == kAudioObjectPropertyScopeOutput && device->hasOutput);
                value = streamConfiguration (streams ? 1 : 0);
                return kAudioHardwareNoError;
            }

            if (address.mSelector == kAudioDevicePropertyNominalSampleRate)
            {
                // The other devices have a fixed rate, whatever scope or element is asked for. The
                // literal must stay a double, as the property is 8 bytes wide.
                value = bytesOf (48000.0);
                return kAudioHardwareNoError;
            }

            return kAudioHardwareUnknownPropertyError;
        }

        return kAudioHardwareBadObjectError;
    }

    // Checks the address before the data, so a wrong address with bad data is reported as an
    // unknown property. The caller holds the core's lock, under which the change methods run.
    OSStatus writeMicrophone (SimCore& core, SimMicrophone& m, Side s, const AudioObjectPropertyAddress& address, uint32_t size, const void* data)
    {
        const bool master = address.mElement == kAudioObjectPropertyElementMaster;
        const bool sideScope = isSideScope (s, address.mScope);

        switch (address.mSelector)
        {
            case kAudioDevicePropertyVolumeDecibels:
            case kAudioDevicePropertyVolumeScalar:
            {
                float value = 0.0f;

                if (! sideScope || ! SimCore::hasVolumeElement (s, address.mElement))
                    return kAudioHardwareUnknownPropertyError;

                // A NaN or an infinity is turned away here, before it can enter the range
                // calculation or the core; it shares the error for a wrong size.
                if (! valueOf (size, data, value) || ! std::isfinite (value))
                    return kAudioHardwareBadPropertySizeError;

                // The reverse of the calculation in readMicrophone: in a range from -20 to 0 dB,
                // 0.75 gives -20 + 0.75 * 20 = -5 dB. Scalars outside 0 to 1 are clamped first,
                // while a value given in decibels is passed on as it is.
                if (address.mSelector == kAudioDevicePropertyVolumeScalar)
                    value = SimCore::minimumDb (s) + juce::jlimit (0.0f, 1.0f, value) * (SimCore::maximumDb (s) - SimCore::minimumDb (s));

                core.changeVolume (m, s, address.mElement, value);
                return kAudioHardwareNoError;
            }

            case kAudioDevicePropertyMute:
            case kAudioDevicePropertyPlayThru:
            case kAudioDevicePropertyDataSource:
            {
                uint32_t value = 0;

                if (! sideScope || ! master || (address.mSelector != kAudioDevicePropertyMute && s != Side::input))
                    return kAudioHardwareUnknownPropertyError;

                if (! valueOf (size, data, value))
                    return kAudioHardwareBadPropertySizeError;

                // For the two switches any nonzero number means on; a data source is passed on
                // unchanged for the core to deal with.
                if (address.mSelector == kAudioDevicePropertyMute)
                    core.changeMute (m, s, value != 0);
                else if (address.mSelector == kAudioDevicePropertyPlayThru)
                    core.changePlayThru (m, value != 0);
                else
                    core.changeDataSource (m, value);

                return kAudioHardwareNoError;
            }

            case kAudioDevicePropertyNominalSampleRate:
            {
                double rate = 0.0;

                if (! master)
                    return kAudioHardwareUnknownPropertyError;

                // Unlike volume and mute, a rate or format change can be refused by the core,
                // whose status goes back to the caller.
                return valueOf (size, data, rate) ? core.changeNominalRate (m, s, rate) : kAudioHardwareBadPropertySizeError;
            }

            case kAudioStreamPropertyPhysicalFormat:
            {
                AudioStreamBasicDescription format {};

                if (! master)
                    return kAudioHardwareUnknownPropertyError;

                return valueOf (size, data, format) ? core.changePhysicalFormat (m, s, format) : kAudioHardwareBadPropertySizeError;
            }

            // Known but read-only, hence a different error from that for a property the microphone
            // does not have.
            case kAudioDevicePropertyStreamConfiguration:
                return kAudioHardwareIllegalOperationError;

            default:
                return kAudioHardwareUnknownPropertyError;
        }
    }

    // Only the registered side may hold a wildcard; one in the change itself matches just an equal
    // registration or a wildcard one.
    bool matches (uint32_t registered, uint32_t changed, uint32_t wildcard)
    {
        return registered == wildcard || registered == changed;
    }
}

SimAudioObjects::SimAudioObjects (std::shared_ptr<SimCore> c)
    : core (std::move (c))
{
}

// Builds the whole value just to measure it. This does not count as a listing, so asking for the
// size does not bring a hidden microphone closer to appearing.
OSStatus SimAudioObjects::getPropertyDataSize (AudioObjectID object, const AudioObjectPropertyAddress& address, uint32_t& dataSize)
{
    const std::scoped_lock lock (core->lock);
    Bytes value;
    const auto status = readProperty (*core, object, address, value);
    dataSize = status == kAudioHardwareNoError ? (uint32_t) value.size() : 0;
    return status;
}

OSStatus SimAudioObjects::getPropertyData (AudioObjectID object, const AudioObjectPropertyAddress& address, uint32_t& ioDataSize, void* data)
{
    Bytes value;

    {
        const std::scoped_lock lock (core->lock);
        const auto status = readProperty (*core, object, address, value);

        if (status != kAudioHardwareNoError)
            return status;

        // Only the device list can be read from the system object, so getting here means a list
        // was made. Counting after it was built lets the current read still see the old count, and
        // the listing counts even if the copy below then fails.
        if (object == kAudioObjectSystemObject)
        {
            ++core->listings;

            for (auto& m : core->microphones)
                ++m.listingsSincePlug;
        }
    }

    // Marks the two properties whose length varies, the device list and the stream configuration.
    // The copy needs no lock because value belongs to this call.
    const bool isList = object == kAudioObjectSystemObject || address.mSelector == kAudioDevicePropertyStreamConfiguration;
    return PropertyData::copyOut (value, isList, ioDataSize, data);
}

// Answers by selector alone: scope and element are not checked. After the first test exactly the
// pointers that were found may be used, so each case looks at microphone before falling back on
// device.
OSStatus SimAudioObjects::getStringPropertyData (AudioObjectID object, const AudioObjectPropertyAddress& address, juce::String& value)
{
    const std::scoped_lock lock (core->lock);
    Side side;
    const auto* microphone = core->microphoneOf (object, side);
    const auto* device = otherDevice (*core, object);

    if (microphone == nullptr && device == nullptr)
        return kAudioHardwareBadObjectError;

    switch (address.mSelector)
    {
        // The first microphone in the core's list has a fixed identifier for each side; later ones
        // add their serial, so serial "X7" gives "kestrola-input-X7". The distinction is by
        // position, so reordering the list would change identifiers.
        case kAudioDevicePropertyDeviceUID:
            if (microphone == nullptr)
                value = "device-" + juce::String ((int) object);
            else if (microphone == &core->microphones.front())
                value = side == Side::input ? "kestrola-input" : "kestrola-output";
            else
                value = juce::String (side == Side::input ? "kestrola-input-" : "kestrola-output-") + microphone->place.serial;

            return kAudioHardwareNoError;

        case kAudioObjectPropertyName:
            value = microphone != nullptr ? microphone->audioName : device->name;
            return kAudioHardwareNoError;

        case kAudioObjectPropertyManufacturer:
            value = microphone != nullptr ? microphone->audioManufacturer : device->manufacturer;
            return kAudioHardwareNoError;

        // Other devices have no such identity, and callers can tell them from a microphone by the
        // error.
        case kAudioDevicePropertyMicrophoneIdentity:
            if (microphone == nullptr)
                return kAudioHardwareUnknownPropertyError;

            value = core->identityOf (*microphone);
            return kAudioHardwareNoError;

        default:
            return kAudioHardwareUnknownPropertyError;
    }
}

OSStatus SimAudioObjects::setPropertyData (AudioObjectID object, const AudioObjectPropertyAddress& address, uint32_t dataSize, const void* data)
{
    const std::scoped_lock lock (core->lock);

    Side side;

    if (auto* microphone = core->microphoneOf (object, side))
        return writeMicrophone (*core, *microphone, side, address, dataSize, data);

    // The system object and the other devices exist but accept no writes; only an unknown id is a
    // bad object.
    return objectExists (*core, object) ? kAudioHardwareIllegalOperationError : kAudioHardwareBadObjectError;
}

// Any address is accepted for an existing object, wildcards included, without checking that the
// object has the property. A null listener is answered like a missing object.
OSStatus SimAudioObjects::addPropertyListener (AudioObjectID object, const AudioObjectPropertyAddress& address,
                                               AudioObjectPropertyListenerProc listener, void* clientData)
{
    const std::scoped_lock lock (core->lock);

    if (! objectExists (*core, object) || listener == nullptr)
        return kAudioHardwareBadObjectError;

    // Registering the same object, address, listener and client data again succeeds without a
    // second entry, so one change is not reported twice to it. A difference in any of these makes
    // a separate registration.
    for (auto& existing : core->listeners)
        if (existing.object == object && existing.proc == listener && existing.clientData == clientData
            && existing.address.mSelector == address.mSelector && existing.address.mScope == address.mScope
            && existing.address.mElement == address.mElement)
            return kAudioHardwareNoError;

    core->listeners.push_back ({ object, address, listener, clientData });
    return kAudioHardwareNoError;
}

// Gives the changed addresses themselves, not the registered one, so a wildcard listener learns
// what really changed. If mute and volume change together, a listener for mute gets one address
// and one with wildcards throughout gets both, in the notification's order. Empty means the
// notification does not concern this listener.
std::vector<AudioObjectPropertyAddress> addressesHeardBy (const SimListener& listener, const SimNotification& notification)
{
    std::vector<AudioObjectPropertyAddress> heard;

    if (listener.object != notification.object)
        return heard;

    // Selector, scope and element must all match, each either exactly or through its own wildcard.
    for (auto& changed : notification.addresses)
        if (matches (listener.address.mSelector, changed.mSelector, kAudioObjectPropertySelectorWildcard)
            && matches (listener.address.mScope, changed.mScope, kAudioObjectPropertyScopeWildcard)
            && matches (listener.address.mElement, changed.mElement, kAudioObjectPropertyElementWildcard))
            heard.push_back (changed);

    return heard;
}
