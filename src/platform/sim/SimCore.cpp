/*
 * Applies changes to the simulated microphone and queues the notifications that report them. The
 * change functions compare a request with the stored value and store and notify only if it
 * differs, so repeating one causes no second notification. notify() puts the addresses on a queue
 * and wakes whoever waits on notificationsWaiting, so no listener is called from here.
 */
#include "platform/sim/SimCore.h"

#include <juce_events/juce_events.h>

// A planned failure is used up by the call that finds it. status stays untouched when the result
// is false.
bool SimCore::takeFailure (UsbFailurePoint point, IOReturn& status)
{
    const auto planned = usbFailures.find (point);

    if (planned == usbFailures.end())
        return false;

    status = planned->second;
    usbFailures.erase (planned);
    return true;
}

void SimCore::notify (AudioObjectID object, std::vector<AudioObjectPropertyAddress> addresses)
{
    if (! attached)
        return;

    notifications.push_back ({ object, std::move (addresses) });
    notificationsWaiting.notify_all();
}

void SimCore::changeVolume (Side s, uint32_t element, float decibels)
{
    auto& state = side (*this, s);
    // Limiting comes before comparing: with an output at -40 dB, a request for -60 becomes -40 and
    // changes nothing.
    const auto clamped = juce::jlimit (minimumDb (s), maximumDb (s), decibels);

    // The element is tested before it serves as an index, as volume has just three entries.
    if (! hasVolumeElement (s, element) || state.volume[element] == clamped)
        return;

    state.volume[element] = clamped;
    // Both addresses describe the same volume in different units, so they change together.
    notify (objectOf (s), { { kAudioDevicePropertyVolumeDecibels, scopeOf (s), element },
                            { kAudioDevicePropertyVolumeScalar, scopeOf (s), element } });
}

void SimCore::changeMute (Side s, bool muted)
{
    auto& state = side (*this, s);

    if (state.mute == muted)
        return;

    state.mute = muted;
    notify (objectOf (s), { { kAudioDevicePropertyMute, scopeOf (s), kAudioObjectPropertyElementMaster } });
}

void SimCore::changePlayThru (bool on)
{
    if (playThru == on)
        return;

    playThru = on;
    notify (SimulatedKestrola::inputDeviceId, { { kAudioDevicePropertyPlayThru, kAudioObjectPropertyScopeInput, kAudioObjectPropertyElementMaster } });
}

void SimCore::changeDataSource (uint32_t source)
{
    if (dataSource == source)
        return;

    dataSource = source;
    notify (SimulatedKestrola::inputDeviceId, { { kAudioDevicePropertyDataSource, kAudioObjectPropertyScopeInput, kAudioObjectPropertyElementMaster } });
}

OSStatus SimCore::changeNominalRate (Side s, double hz)
{
    auto& state = side (*this, s);

    // supportedRates starts without 32000, so by default that rate is refused here.
    if (std::find (state.supportedRates.begin(), state.supportedRates.end(), hz) == state.supportedRates.end())
        return kAudioHardwareIllegalOperationError;

    if (state.rate != hz)
    {
        state.rate = hz;
        notify (objectOf (s), { { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMaster } });
    }

    return kAudioHardwareNoError;
}

OSStatus SimCore::changePhysicalFormat (Side s, const AudioStreamBasicDescription& format)
{
    // The hardware runs 16-bit stereo PCM only, at these rates; 32000 Hz is reachable only this way.
    const bool supportedRate = format.mSampleRate == 32000.0 || format.mSampleRate == 44100.0 || format.mSampleRate == 48000.0;
    // Built at the requested rate, so the comparison below is about the layout alone.
    const auto runs = linearPcmStereo16 (format.mSampleRate);
    const bool supportedLayout = format.mFormatID == runs.mFormatID && format.mFormatFlags == runs.mFormatFlags
                              && format.mChannelsPerFrame == runs.mChannelsPerFrame && format.mBitsPerChannel == runs.mBitsPerChannel
                              && format.mBytesPerFrame == runs.mBytesPerFrame && format.mFramesPerPacket == runs.mFramesPerPacket
                              && format.mBytesPerPacket == runs.mBytesPerPacket;

    if (! supportedRate || ! supportedLayout)
        return kAudioHardwareIllegalOperationError;

    auto& state = side (*this, s);

    // The layout is known to match by now, which leaves the rate as the only thing to store.
    if (state.rate != format.mSampleRate)
    {
        state.rate = format.mSampleRate;
        notify (objectOf (s), { { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMaster },
                                { kAudioStreamPropertyPhysicalFormat, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMaster } });
    }

    return kAudioHardwareNoError;
}

void SimCore::post (const std::shared_ptr<SimCore>& core, std::function<void (SimCore&)> f)
{
    // The weak pointer keeps a waiting call from prolonging the core's life, and alive covers a
    // core that others still hold. The lock is not taken here, so f must take it before using
    // guarded fields.
    juce::MessageManager::callAsync ([weak = std::weak_ptr<SimCore> (core), f = std::move (f)]
    {
        if (auto strong = weak.lock(); strong != nullptr && strong->alive)
            f (*strong);
    });
}
