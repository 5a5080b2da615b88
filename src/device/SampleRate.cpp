/*
 * Writes one rate to both sides of the device and judges the outcome by reading both back, not by
 * the results of the writes. The ids are taken once, so writing and reading address the same
 * objects even if a removal clears the globals meanwhile. The writes hold the lock shared with the
 * property listener; the readings do not.
 */
#include "device/SampleRate.h"
#include "device/AudioProperties.h"
#include "device/RegisterDeviceCallBacks.h"

namespace
{
    constexpr AudioObjectPropertyAddress nominalRate { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementMaster };
    constexpr AudioObjectPropertyAddress physicalFormat { kAudioStreamPropertyPhysicalFormat, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementMaster };
    constexpr int settleMs = 300;

    struct SideRates
    {
        double in, out;
        OSStatus inStatus, outStatus;
    };

    SideRates readRates (AudioObjectID input, AudioObjectID output)
    {
        SideRates rates {};
        rates.in = getFloat64Property (input, nominalRate, &rates.inStatus);
        rates.out = getFloat64Property (output, nominalRate, &rates.outStatus);
        return rates;
    }

    void writeRates (AudioObjectID input, AudioObjectID output, double rate)
    {
        const std::scoped_lock lock (sampleRateWriteLock());

        // Even after this branch the outcome is judged by the nominal rates, which readRates reads
        // for both ways of setting.
        if (rate == 32000.0)
        {
            // 32000 Hz is not one of the nominal rates; the hardware reaches it through its stream format.
            const auto format = linearPcmStereo16 (32000.0);

            for (const auto side : { input, output })
                Platform::audioObjects().setPropertyData (side, physicalFormat, sizeof (format), &format);
        }
        else
        {
            for (const auto side : { input, output })
                setFloat64Property (side, nominalRate, rate);
        }
    }
}

std::mutex& sampleRateWriteLock()
{
    // Created on the first call, which C++ makes thread-safe, so either the listener or
    // hw_setSampleRate may come first.
    static std::mutex lock;
    return lock;
}

bool hw_setSampleRate (double rate)
{
    const AudioObjectID input = gInAudioObjectID;
    const AudioObjectID output = gOutAudioObjectID;

    writeRates (input, output, rate);

    const auto first = readRates (input, output);

    // Equal readings need no wait: an error shared by both sides gives false at once. 48000
    // against 44100 goes on to the second reading, which is final.
    if (first.inStatus == first.outStatus && first.in == first.out)
        return first.inStatus == kAudioHardwareNoError;

    // The call takes a counter value to wait for, not a duration, hence the current count plus
    // settleMs.
    juce::Time::waitForMillisecondCounter (juce::Time::getMillisecondCounter() + settleMs);

    const auto second = readRates (input, output);
    return second.inStatus == kAudioHardwareNoError && second.outStatus == kAudioHardwareNoError && second.in == second.out;
}
