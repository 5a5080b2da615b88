/*
 * Answers audio property calls from the simulated state in SimCore, which knows the system object,
 * the microphone's input and output devices, and a list of other devices. readProperty builds a
 * value as bytes for both the size query and the data query, so the two agree as long as the state
 * is unchanged. Writes reach only the microphone and go through SimCore's change functions. The
 * helpers that take a SimCore do no locking; the methods of SimAudioObjects hold core->lock around
 * them.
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

    // AudioBufferList already contains one AudioBuffer, so the size never drops below the whole
    // struct. With 8-byte pointers, zero and one buffer both take 24 bytes and two take 40. The
    // count goes to the start of the bytes, where mNumberBuffers lies.
    Bytes streamConfiguration (uint32_t buffers)
    {
        Bytes bytes (std::max (sizeof (AudioBufferList), offsetof (AudioBufferList, mBuffers) + buffers * sizeof (AudioBuffer)));
        std::memcpy (bytes.data(), &buffers, sizeof (buffers));

        for (uint32_t i = 0; i < buffers; ++i)
        {
            // Two interleaved channels and no data: the list only describes the layout.
            const AudioBuffer buffer { 2, 0, nullptr };
            std::memcpy (bytes.data() + offsetof (AudioBufferList, mBuffers) + i * sizeof (AudioBuffer), &buffer, sizeof (buffer));
        }

        return bytes;
    }

    // Empty while the microphone is detached, so both of its ids stop existing for reads, writes
    // and new listeners at once.
    std::optional<Side> microphoneSide (const SimCore& core, AudioObjectID object)
    {
        if (! core.attached)
            return std::nullopt;

        if (object == SimulatedKestrola::inputDeviceId)
            return Side::input;

        if (object == SimulatedKestrola::outputDeviceId)
            return Side::output;

        return std::nullopt;
    }

    const SimAudioDevice* otherDevice (const SimCore& core, AudioObjectID object)
    {
        for (auto& device : core.otherDevices)
            if (device.id == object)
                return &device;

        return nullptr;
    }

    // Tests whether a side was found, not which one, so either side counts as existing.
    bool objectExists (const SimCore& core, AudioObjectID object)
    {
        return object == kAudioObjectSystemObject || microphoneSide (core, object) || otherDevice (core, object) != nullptr;
    }

    Bytes deviceList (const SimCore& core)
    {
        std::vector<AudioObjectID> ids;

        for (auto& device : core.otherDevices)
            ids.push_back (device.id);

        // The microphone can be attached yet left out of the list: with hiddenListings at 2, it is
        // missing while listingsSincePlug is 0 or 1 and appears at 2. Its ids answer property
        // calls all the same in the meantime, since microphoneSide looks only at attached.
        if (core.attached && core.listingsSincePlug >= core.hiddenListings)
        {
            ids.push_back (SimulatedKestrola::inputDeviceId);
            ids.push_back (SimulatedKestrola::outputDeviceId);
        }

        Bytes bytes (ids.size() * sizeof (AudioObjectID));
        std::memcpy (bytes.data(), ids.data(), bytes.size());
        return bytes;
    }

    bool isSideScope (Side s, uint32_t scope)
    {
        return scope == SimCore::scopeOf (s);
    }

    // An address the side does not have gives kAudioHardwareUnknownPropertyError and leaves value
    // as it was. Rate and physical format check the element but not the scope, so they answer in
    // either scope.
    OSStatus readMicrophone (const SimCore& core, Side s, const AudioObjectPropertyAddress& address, Bytes& value)
    {
        const auto& state = SimCore::side (core, s);
        const bool master = address.mElement == kAudioObjectPropertyElementMaster;

        switch (address.mSelector)
        {
            case kAudioDevicePropertyStreamConfiguration:
                // The wrong scope is not an error here: it reads as a list of zero buffers, which
                // tells a caller that the device has no streams in that direction.
                value = streamConfiguration (isSideScope (s, address.mScope) && state.streams ? 1 : 0);
                return kAudioHardwareNoError;

            case kAudioDevicePropertyVolumeDecibels:
            case kAudioDevicePropertyVolumeScalar:
            {
                // This check must come first, because the element is used as an index into volume
                // below.
                if (! isSideScope (s, address.mScope) || ! SimCore::hasVolumeElement (s, address.mElement))
                    return kAudioHardwareUnknownPropertyError;

                const auto decibels = state.volume[address.mElement];
                // The scalar is linear in decibels: in a range of -60 to 0 dB, -15 dB reads as
                // 0.75. writeMicrophone uses the inverse, so a scalar written and read back agrees
                // apart from rounding.
                const auto scalar = (decibels - SimCore::minimumDb (s)) / (SimCore::maximumDb (s) - SimCore::minimumDb (s));
                value = bytesOf (address.mSelector == kAudioDevicePropertyVolumeDecibels ? decibels : scalar);
                return kAudioHardwareNoError;
            }

            case kAudioDevicePropertyMute:
                if (! isSideScope (s, address.mScope) || ! master)
                    return kAudioHardwareUnknownPropertyError;

                // Widened to 32 bits, the size that writeMicrophone expects for the same property.
                value = bytesOf ((uint32_t) (state.mute ? 1 : 0));
                return kAudioHardwareNoError;

            case kAudioDevicePropertyPlayThru:
            case kAudioDevicePropertyDataSource:
                if (s != Side::input || ! isSideScope (s, address.mScope) || ! master)
                    return kAudioHardwareUnknownPropertyError;

                value = bytesOf (address.mSelector == kAudioDevicePropertyPlayThru ? (uint32_t) (core.playThru ? 1 : 0) : core.dataSource);
                return kAudioHardwareNoError;

            case kAudioDevicePropertyNominalSampleRate:
                if (! master)
                    return kAudioHardwareUnknownPropertyError;

                value = bytesOf (state.rate);
                return kAudioHardwareNoError;

            case kAudioStreamPropertyPhysicalFormat:
                if (! master)
                    return kAudioHardwareUnknownPropertyError;

                // Built from the current rate, so the format and the nominal rate cannot disagree.
                value = bytesOf (linearPcmStereo16 (state.rate));
                return kAudioHardwareNoError;

            default:
                return kAudioHardwareUnknownPropertyError;
        }
    }

    // Tells two failures apart: an id that does not exist gives kAudioHardwareBadObjectError, an
    // existing object without the property gives kAudioHardwareUnknownPropertyError. The
    // microphone is looked up before the other devices and would win if they shared an id.
    OSStatus readProperty (const SimCore& core, AudioObjectID object, const AudioObjectPropertyAddress& address, Bytes& value)
    {
        if (object == kAudioObjectSystemObject)
        {
            if (address.mSelector != kAudioHardwarePropertyDevices)
                return kAudioHardwareUnknownPropertyError;

            value = deviceList (core);
            return kAudioHardwareNoError;
        }

        if (const auto s = microphoneSide (core, object))
            return readMicrophone (core, *s, address, value);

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
                // A fixed rate, as setPropertyData refuses writes to these devices. It has to be a
                // double, the type used for the microphone's rate.
                value = bytesOf (48000.0);
                return kAudioHardwareNoError;
            }

            return kAudioHardwareUnknownPropertyError;
        }

        return kAudioHardwareBadObjectError;
    }

    // Each case checks the address, then the size of the data, and only then changes the core, so
    // a write refused here leaves the state as it was.
    OSStatus writeMicrophone (SimCore& core, Side s, const AudioObjectPropertyAddress& address, uint32_t size, const void* data)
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

                // Checked before the scalar is limited, because jlimit lets NaN through and it
                // would end up as the volume. A value that is not finite is reported with the same
                // status as a wrong size.
                if (! valueOf (size, data, value) || ! std::isfinite (value))
                    return kAudioHardwareBadPropertySizeError;

                // Scalars are limited to 0..1 before conversion, so 1.5 becomes the maximum.
                // Decibels are passed on to changeVolume as given.
                if (address.mSelector == kAudioDevicePropertyVolumeScalar)
                    value = SimCore::minimumDb (s) + juce::jlimit (0.0f, 1.0f, value) * (SimCore::maximumDb (s) - SimCore::minimumDb (s));

                core.changeVolume (s, address.mElement, value);
                return kAudioHardwareNoError;
            }

            case kAudioDevicePropertyMute:
            case kAudioDevicePropertyPlayThru:
            case kAudioDevicePropertyDataSource:
            {
                uint32_t value = 0;

                // Both sides have a mute, but play-through and data source belong to the input
                // alone, as in readMicrophone.
                if (! sideScope || ! master || (address.mSelector != kAudioDevicePropertyMute && s != Side::input))
                    return kAudioHardwareUnknownPropertyError;

                if (! valueOf (size, data, value))
                    return kAudioHardwareBadPropertySizeError;

                if (address.mSelector == kAudioDevicePropertyMute)
                    core.changeMute (s, value != 0);
                else if (address.mSelector == kAudioDevicePropertyPlayThru)
                    core.changePlayThru (value != 0);
                else
                    core.changeDataSource (value);

                return kAudioHardwareNoError;
            }

            case kAudioDevicePropertyNominalSampleRate:
            {
                double rate = 0.0;

                if (! master)
                    return kAudioHardwareUnknownPropertyError;

                // Only the size is judged here; whether the rate is accepted is up to
                // changeNominalRate, whose status is passed on.
                return valueOf (size, data, rate) ? core.changeNominalRate (s, rate) : kAudioHardwareBadPropertySizeError;
            }

            case kAudioStreamPropertyPhysicalFormat:
            {
                AudioStreamBasicDescription format {};

                if (! master)
                    return kAudioHardwareUnknownPropertyError;

                return valueOf (size, data, format) ? core.changePhysicalFormat (s, format) : kAudioHardwareBadPropertySizeError;
            }

            case kAudioDevicePropertyStreamConfiguration:
                // The property exists and can be read, hence a refused operation and not an
                // unknown property.
                return kAudioHardwareIllegalOperationError;

            default:
                return kAudioHardwareUnknownPropertyError;
        }
    }

    // The wildcard counts only on the registered side; a changed address has to name its real
    // value to match a specific registration.
    bool matches (uint32_t registered, uint32_t changed, uint32_t wildcard)
    {
        return registered == wildcard || registered == changed;
    }
}

SimAudioObjects::SimAudioObjects (std::shared_ptr<SimCore> c)
    : core (std::move (c))
{
}

// Builds the whole value just to measure it. It does not count as a listing, so asking for the
// size first does not bring a hidden microphone nearer to appearing.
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

        if (object == kAudioObjectSystemObject)
        {
            // Counted after the list was built, so this read still saw the old count; with
            // hiddenListings at 1, the first read hides the microphone and the second shows it.
            // Failed reads do not get here.
            ++core->listings;
            ++core->listingsSincePlug;
        }
    }

    // These are the values whose length varies. The system object needs no selector test, since
    // the device list is its only property that can be read. The copy needs no lock because value
    // belongs to this call.
    const bool isList = object == kAudioObjectSystemObject || address.mSelector == kAudioDevicePropertyStreamConfiguration;
    return PropertyData::copyOut (value, isList, ioDataSize, data);
}

OSStatus SimAudioObjects::getStringPropertyData (AudioObjectID object, const AudioObjectPropertyAddress& address, juce::String& value)
{
    const std::scoped_lock lock (core->lock);
    const auto side = microphoneSide (*core, object);
    const auto* device = otherDevice (*core, object);

    // Past this point device is not null whenever side is empty, which the choices below rely on.
    // Scope and element are not looked at for strings.
    if (! side && device == nullptr)
        return kAudioHardwareBadObjectError;

    switch (address.mSelector)
    {
        case kAudioDevicePropertyDeviceUID:
            value = side ? juce::String (*side == Side::input ? "kestrola-input" : "kestrola-output")
                         : "device-" + juce::String ((int) object);
            return kAudioHardwareNoError;

        case kAudioObjectPropertyName:
            value = side ? core->audioName : device->name;
            return kAudioHardwareNoError;

        case kAudioObjectPropertyManufacturer:
            value = side ? core->audioManufacturer : device->manufacturer;
            return kAudioHardwareNoError;

        default:
            return kAudioHardwareUnknownPropertyError;
    }
}

// The change functions in SimCore are called with the lock held. Other devices and the system
// object exist but take no writes, so they give kAudioHardwareIllegalOperationError, while an
// unknown id gives kAudioHardwareBadObjectError.
OSStatus SimAudioObjects::setPropertyData (AudioObjectID object, const AudioObjectPropertyAddress& address, uint32_t dataSize, const void* data)
{
    const std::scoped_lock lock (core->lock);

    if (const auto side = microphoneSide (*core, object))
        return writeMicrophone (*core, *side, address, dataSize, data);

    return objectExists (*core, object) ? kAudioHardwareIllegalOperationError : kAudioHardwareBadObjectError;
}

OSStatus SimAudioObjects::addPropertyListener (AudioObjectID object, const AudioObjectPropertyAddress& address,
                                               AudioObjectPropertyListenerProc listener, void* clientData)
{
    const std::scoped_lock lock (core->lock);

    // The object must exist at this moment, so listeners for the microphone can only be added
    // while it is attached.
    if (! objectExists (*core, object) || listener == nullptr)
        return kAudioHardwareBadObjectError;

    // Registering the same listener twice succeeds without a second entry, so it is not called
    // twice for one change. Addresses are compared literally: a wildcard and a specific element
    // make two entries.
    for (auto& existing : core->listeners)
        if (existing.object == object && existing.proc == listener && existing.clientData == clientData
            && existing.address.mSelector == address.mSelector && existing.address.mScope == address.mScope
            && existing.address.mElement == address.mElement)
            return kAudioHardwareNoError;

    core->listeners.push_back ({ object, address, listener, clientData });
    return kAudioHardwareNoError;
}

// Returns the changed addresses, not the registered one, in the notification's order. A listener
// for the volume with a wildcard element, told of volume elements 1 and 2 and the mute, hears the
// first two. The result is empty when the object differs or nothing matches.
std::vector<AudioObjectPropertyAddress> addressesHeardBy (const SimListener& listener, const SimNotification& notification)
{
    std::vector<AudioObjectPropertyAddress> heard;

    if (listener.object != notification.object)
        return heard;

    for (auto& changed : notification.addresses)
        if (matches (listener.address.mSelector, changed.mSelector, kAudioObjectPropertySelectorWildcard)
            && matches (listener.address.mScope, changed.mScope, kAudioObjectPropertyScopeWildcard)
            && matches (listener.address.mElement, changed.mElement, kAudioObjectPropertyElementWildcard))
            heard.push_back (changed);

    return heard;
}
