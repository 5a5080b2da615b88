#include "device/DevicePropertyListener.h"
#include "device/AudioProperties.h"
#include "device/RegisterDeviceCallBacks.h"
#include "device/SampleRate.h"
#include "platform/StandardSampleRates.h"

namespace
{
    /** Brings the side that did not change to the new rate, so that both sides run at one. */
    void mirrorNominalRate (double rate)
    {
        const AudioObjectPropertyAddress nominalRate { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementMaster };

        // Writing a rate can bring a further notification. The comparison ends that exchange: with
        // 48000 against 44100 only the side at 44100 is written, and once both read 48000 nothing
        // is.
        for (const AudioObjectID side : { gInAudioObjectID.load(), gOutAudioObjectID.load() })
            if (getFloat64Property (side, nominalRate) != rate)
                setFloat64Property (side, nominalRate, rate);
    }
}

OSStatus myAudioObjectPropertyListenerProc (AudioObjectID objectId, uint32_t numberAddresses,
                                            const AudioObjectPropertyAddress* addresses, void* clientData)
{
    // A microphone shown before keeps its registration until it goes; its news are not the panel's.
    if (objectId != gInAudioObjectID && objectId != gOutAudioObjectID)
        return kAudioHardwareNoError;

    for (uint32_t i = 0; i < numberAddresses; ++i)
    {
        const auto& address = addresses[i];
        OSStatus status = kAudioHardwareNoError;

        switch (address.mSelector)
        {
            case kAudioDevicePropertyVolumeScalar:
                getFloat32Property (objectId, address, &status);

                if (status == kAudioHardwareNoError)
                    raiseDeviceEvent (clientData, DevicePropertyChanged);

                break;

            case kAudioDevicePropertyMute:
            case kAudioDevicePropertyPlayThru:
            case kAudioDevicePropertyDataSource:
                raiseDeviceEvent (clientData, DevicePropertyChanged);
                break;

            case kAudioDevicePropertyNominalSampleRate:
            {
                double rate = 0.0;

                {
                    const std::scoped_lock lock (sampleRateWriteLock());
                    rate = getFloat64Property (objectId, address, &status);

                    if (status == kAudioHardwareNoError)
                        mirrorNominalRate (rate);
                }

                if (status != kAudioHardwareNoError)
                    break;

                // The rates from 32000 to 192000 Hz are the ones a rate change is told for.
                if (isStandardSampleRate (rate, 32000.0, 192000.0))
                    raiseDeviceEvent (clientData, DevicePropertyChanged);

                break;
            }

            default:
                break;
        }
    }

    return kAudioHardwareNoError;
}
