/*
 * Finds microphones in the simulator's shared state and changes their settings under the rules of
 * the simulated device. The change functions check or clamp the value, return early if nothing
 * would differ, and otherwise store it and queue a notification through notify, so listeners hear
 * of real changes only. The caller holds the lock throughout; post is the exception, as it touches
 * the state only later, on the message thread.
 */
#include "platform/sim/SimCore.h"

#include <juce_events/juce_events.h>

// A planned failure is used up by the call that takes it. Without one, status is left untouched.
bool SimMicrophone::takeFailure (UsbFailurePoint point, IOReturn& status)
{
    const auto planned = usbFailures.find (point);

    if (planned == usbFailures.end())
        return false;

    status = planned->second;
    usbFailures.erase (planned);
    return true;
}

SimMicrophone* SimCore::microphoneOf (AudioObjectID object, Side& s)
{
    // as_const selects the const overload; without it this function would call itself forever.
    // Casting const away is sound because this object is not const.
    return const_cast<SimMicrophone*> (std::as_const (*this).microphoneOf (object, s));
}

// Writes s only when a microphone is found. The ids of a detached microphone match nothing, so its
// objects vanish with it.
const SimMicrophone* SimCore::microphoneOf (AudioObjectID object, Side& s) const
{
    for (auto& m : microphones)
    {
        if (! m.attached || (object != m.inputId && object != m.outputId))
            continue;

        s = object == m.inputId ? Side::input : Side::output;
        return &m;
    }

    return nullptr;
}

// The owner may be detached by now. The map holds indexes, which stay good if the vector
// reallocates; the returned pointer does not.
SimMicrophone* SimCore::ownerOf (UsbService service)
{
    const auto owner = serviceOwners.find (service);
    return owner == serviceOwners.end() ? nullptr : &microphones[owner->second];
}

juce::String SimCore::identityOf (const SimMicrophone& m) const
{
    std::vector<UsbPlace> present;

    // A microphone counts itself even while detached. It is recognised by address, so m must be an
    // element of microphones and not a copy.
    for (auto& other : microphones)
        if (other.attached || &other == &m)
            present.push_back (other.place);

    return microphoneIdentity (m.place, present);
}

// The identity is worked out afresh on each call because it depends on which others are attached.
// The two values set here replace stored ones of the same name.
juce::NamedValueSet SimCore::presenceOf (const SimMicrophone& m) const
{
    auto properties = m.presenceProperties;
    properties.set ("SerialNumber", m.place.serial);
    properties.set ("Identity", identityOf (m));
    return properties;
}

void SimCore::notify (const SimMicrophone& m, AudioObjectID object, std::vector<AudioObjectPropertyAddress> addresses)
{
    if (! m.attached)
        return;

    notifications.push_back ({ object, std::move (addresses) });
    notificationsWaiting.notify_all();
}

void SimCore::changeVolume (SimMicrophone& m, Side s, uint32_t element, float decibels)
{
    auto& state = side (m, s);
    const auto clamped = juce::jlimit (minimumDb (s), maximumDb (s), decibels);

    // The element is tested first, as volume has three entries and a larger index would read past
    // them. Asking an input at 34 dB for 40 clamps to 34 and notifies nobody.
    if (! hasVolumeElement (s, element) || state.volume[element] == clamped)
        return;

    state.volume[element] = clamped;
    // One level is readable in decibels and as a scalar, so both addresses have changed.
    notify (m, objectOf (m, s), { { kAudioDevicePropertyVolumeDecibels, scopeOf (s), element },
                                  { kAudioDevicePropertyVolumeScalar, scopeOf (s), element } });
}

void SimCore::changeMute (SimMicrophone& m, Side s, bool muted)
{
    auto& state = side (m, s);

    if (state.mute == muted)
        return;

    state.mute = muted;
    notify (m, objectOf (m, s), { { kAudioDevicePropertyMute, scopeOf (s), kAudioObjectPropertyElementMaster } });
}

void SimCore::changePlayThru (SimMicrophone& m, bool on)
{
    if (m.playThru == on)
        return;

    m.playThru = on;
    notify (m, m.inputId, { { kAudioDevicePropertyPlayThru, kAudioObjectPropertyScopeInput, kAudioObjectPropertyElementMaster } });
}

void SimCore::changeDataSource (SimMicrophone& m, uint32_t source)
{
    if (m.dataSource == source)
        return;

    m.dataSource = source;
    notify (m, m.inputId, { { kAudioDevicePropertyDataSource, kAudioObjectPropertyScopeInput, kAudioObjectPropertyElementMaster } });
}

OSStatus SimCore::changeNominalRate (SimMicrophone& m, Side s, double hz)
{
    auto& state = side (m, s);

    // The rate must match exactly. By default 32000 is refused even when the side already runs at
    // it through its physical format.
    if (std::find (state.supportedRates.begin(), state.supportedRates.end(), hz) == state.supportedRates.end())
        return kAudioHardwareIllegalOperationError;

    if (state.rate != hz)
    {
        state.rate = hz;
        notify (m, objectOf (m, s), { { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMaster } });
    }

    return kAudioHardwareNoError;
}

OSStatus SimCore::changePhysicalFormat (SimMicrophone& m, Side s, const AudioStreamBasicDescription& format)
{
    // The hardware runs 16-bit stereo PCM only, at these rates; 32000 Hz is reachable only this way.
    const bool supportedRate = format.mSampleRate == 32000.0 || format.mSampleRate == 44100.0 || format.mSampleRate == 48000.0;
    // Serves as the pattern for the requested rate; the layout fields must equal it one by one.
    const auto runs = linearPcmStereo16 (format.mSampleRate);
    const bool supportedLayout = format.mFormatID == runs.mFormatID && format.mFormatFlags == runs.mFormatFlags
                              && format.mChannelsPerFrame == runs.mChannelsPerFrame && format.mBitsPerChannel == runs.mBitsPerChannel
                              && format.mBytesPerFrame == runs.mBytesPerFrame && format.mFramesPerPacket == runs.mFramesPerPacket
                              && format.mBytesPerPacket == runs.mBytesPerPacket;

    if (! supportedRate || ! supportedLayout)
        return kAudioHardwareIllegalOperationError;

    auto& state = side (m, s);

    if (state.rate != format.mSampleRate)
    {
        state.rate = format.mSampleRate;
        notify (m, objectOf (m, s), { { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMaster },
                                      { kAudioStreamPropertyPhysicalFormat, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMaster } });
    }

    return kAudioHardwareNoError;
}

// The queued call holds a weak pointer, so it does not keep the simulator alive, and it does
// nothing once alive is false. It runs f without the lock, so f has to take it.
void SimCore::post (const std::shared_ptr<SimCore>& core, std::function<void (SimCore&)> f)
{
    juce::MessageManager::callAsync ([weak = std::weak_ptr<SimCore> (core), f = std::move (f)]
    {
        if (auto strong = weak.lock(); strong != nullptr && strong->alive)
            f (*strong);
    });
}
