/*
 * Exercises the simulated devices through audio property calls: list, read, write and listen. The
 * fixture installs its simulator as the current platform, so the free get and set helpers, which
 * take no platform argument, act on it, while other calls go straight to sim.audioObjects(). Most
 * tests write a property and read it back. Change notifications arrive on another thread and are
 * gathered in a log guarded by a mutex. The status test builds its own simulators and installs
 * none.
 */
#include "unit/TestHelpers.h"
#include "device/AudioProperties.h"
#include "platform/sim/SimulatedKestrola.h"

#include <gtest/gtest.h>
#include <mutex>

namespace
{
    using Side = SimulatedKestrola::Side;
    constexpr auto inputId = SimulatedKestrola::inputDeviceId;
    constexpr auto outputId = SimulatedKestrola::outputDeviceId;

    // Picks the scope from the object: input for the input device, output for any other id. The
    // tests use elements 1 and 2 on both sides, and element 0 on the output only.
    AudioObjectPropertyAddress volumeOf (AudioObjectID object, uint32_t element)
    {
        return { kAudioDevicePropertyVolumeDecibels, object == inputId ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, element };
    }

    /** Everything a listener heard, with the thread it was called on. */
    struct HeardLog
    {
        // Static so that it can serve as a plain callback; self is the HeardLog passed at
        // registration. It runs on a thread other than the test's, hence the lock. One call can
        // carry several addresses, and each becomes a row of its own.
        static OSStatus listener (AudioObjectID object, uint32_t number, const AudioObjectPropertyAddress* addresses, void* self)
        {
            auto& log = *static_cast<HeardLog*> (self);
            const std::scoped_lock lock (log.mutex);

            for (uint32_t i = 0; i < number; ++i)
                log.heard.push_back ({ object, addresses[i].mSelector, addresses[i].mScope, addresses[i].mElement });

            // Once true it stays true, so a single call on the message thread is enough to make
            // the check fail.
            log.onMessageThread = log.onMessageThread || juce::MessageManager::getInstance()->isThisTheMessageThread();
            return kAudioHardwareNoError;
        }

        // Returns a copy made under the lock, so the caller can compare it while further
        // notifications come in.
        std::vector<std::array<uint32_t, 4>> snapshot() const
        {
            const std::scoped_lock lock (mutex);
            return heard;
        }

        // Mutable because the const snapshot() has to lock it.
        mutable std::mutex mutex;
        std::vector<std::array<uint32_t, 4>> heard;
        bool onMessageThread = false;
    };

    class SimulatedKestrolaTest : public testing::Test
    {
    protected:
        std::vector<AudioObjectID> listDevices()
        {
            const AudioObjectPropertyAddress devices { kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0 };
            uint32_t size = 0;
            // The size is asked for first so that the vector has exactly the room needed: 12 bytes
            // make 3 ids.
            EXPECT_EQ (sim.audioObjects().getPropertyDataSize (kAudioObjectSystemObject, devices, size), kAudioHardwareNoError);
            std::vector<AudioObjectID> ids (size / sizeof (AudioObjectID));
            EXPECT_EQ (sim.audioObjects().getPropertyData (kAudioObjectSystemObject, devices, size, ids.data()), kAudioHardwareNoError);
            return ids;
        }

        // Members are destroyed in reverse order, so the log outlives the simulator, whose
        // listeners hold its address, and the installed platform is taken away before the
        // simulator it points to.
        HeardLog log;
        SimulatedKestrola sim;
        ScopedPlatform platform { sim };
    };
}

TEST_F (SimulatedKestrolaTest, VolumesAreClampedToEachSidesRange)
{
    struct Case { AudioObjectID object; uint32_t element; float written; float read; };
    // The input side takes 0 to 34 dB and the output side -40 to 0 dB, so 40 reads back as 34 and
    // -60 as -40. The values that are kept, such as -12.25, are exact in binary, which allows
    // comparing floats for equality.
    const Case cases[] {
        { inputId, 1, 12.5f, 12.5f },
        { inputId, 2, 40.0f, 34.0f },
        { inputId, 1, -3.0f, 0.0f },
        { outputId, 0, 224.0f, 0.0f },
        { outputId, 1, -60.0f, -40.0f },
        { outputId, 2, -12.25f, -12.25f },
    };

    for (const auto& c : cases)
    {
        setFloat32Property (c.object, volumeOf (c.object, c.element), c.written);
        EXPECT_EQ (getFloat32Property (c.object, volumeOf (c.object, c.element)), c.read) << c.object << "/" << c.element << " " << c.written;
    }
}

TEST_F (SimulatedKestrolaTest, OnlyTheElementsAndScopesOfTheDeviceExist)
{
    struct Case { AudioObjectID object; AudioObjectPropertyAddress address; };
    // The input device has volumes on elements 1 and 2 but none on 0 or 3, and answers only in its
    // own scope. Play-through does not exist on the output device, and the built-in device has no
    // mute.
    const Case cases[] {
        { inputId, { kAudioDevicePropertyVolumeDecibels, kAudioObjectPropertyScopeInput, 0 } },
        { inputId, { kAudioDevicePropertyVolumeDecibels, kAudioObjectPropertyScopeInput, 3 } },
        { inputId, { kAudioDevicePropertyVolumeDecibels, kAudioObjectPropertyScopeOutput, 1 } },
        { outputId, { kAudioDevicePropertyPlayThru, kAudioObjectPropertyScopeOutput, 0 } },
        { outputId, { kAudioDevicePropertyMute, kAudioObjectPropertyScopeInput, 0 } },
        { SimulatedKestrola::builtInDeviceId, { kAudioDevicePropertyMute, kAudioObjectPropertyScopeInput, 0 } },
    };

    for (const auto& c : cases)
    {
        // Starts out as success, so the check passes only if the call itself writes an error.
        OSStatus status = kAudioHardwareNoError;
        getFloat32Property (c.object, c.address, &status);
        EXPECT_NE (status, kAudioHardwareNoError) << c.object << " " << c.address.mSelector << " " << c.address.mElement;
    }
}

TEST_F (SimulatedKestrolaTest, TheVolumeScalarFollowsTheDecibels)
{
    // The scalar is the position within the side's range. On the input, 17 of 34 dB is 0.5. On the
    // output, 0.25 of the way from -40 up to 0 is -40 + 0.25 * 40 = -30 dB.
    setFloat32Property (inputId, volumeOf (inputId, 1), 17.0f);
    EXPECT_FLOAT_EQ (getFloat32Property (inputId, { kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeInput, 1 }), 0.5f);

    setFloat32Property (outputId, { kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 2 }, 0.25f);
    EXPECT_FLOAT_EQ (getFloat32Property (outputId, volumeOf (outputId, 2)), -30.0f);
}

TEST_F (SimulatedKestrolaTest, ListenersHearChangedAddressesOnTheSimulatorsThreadAndOnlyRealChanges)
{
    const AudioObjectPropertyAddress everything { kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard };
    const AudioObjectPropertyAddress mutesOnly { kAudioDevicePropertyMute, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard };
    HeardLog mutes;
    ASSERT_EQ (sim.audioObjects().addPropertyListener (outputId, everything, HeardLog::listener, &log), kAudioHardwareNoError);
    // The same listener with the same address and data is added a second time on purpose. It must
    // still be called once per change, or the log would hold each row twice.
    ASSERT_EQ (sim.audioObjects().addPropertyListener (outputId, everything, HeardLog::listener, &log), kAudioHardwareNoError);
    ASSERT_EQ (sim.audioObjects().addPropertyListener (outputId, mutesOnly, HeardLog::listener, &mutes), kAudioHardwareNoError);

    setFloat32Property (outputId, volumeOf (outputId, 1), 0.0f);   // already 0 dB: nothing changes
    setFloat32Property (outputId, volumeOf (outputId, 1), -6.0f);
    sim.setMute (Side::output, true);
    sim.setMute (Side::input, true);                                  // another object

    // One volume change is announced under two selectors, decibels and scalar, in this order. The
    // mute follows on element 0.
    const std::vector<std::array<uint32_t, 4>> expected {
        { outputId, kAudioDevicePropertyVolumeDecibels, kAudioObjectPropertyScopeOutput, 1 },
        { outputId, kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 1 },
        { outputId, kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput, 0 },
    };

    // Waits because the listeners run on another thread. The size is tested with >= so that a
    // surplus notification ends the wait and then fails the comparison, where == could miss it and
    // time out. The mutes log must receive one row, since its address filters out the volume.
    ASSERT_TRUE (waitUntil ([&] { return log.snapshot().size() >= expected.size() && mutes.snapshot().size() == 1; }));
    EXPECT_EQ (log.snapshot(), expected);
    EXPECT_FALSE (log.onMessageThread);
}

TEST_F (SimulatedKestrolaTest, TheMicrophonesObjectsComeAndGoWithIt)
{
    // Vectors compare in order, so the devices have to return to the same places after plugging in
    // again.
    const std::vector<AudioObjectID> attached { SimulatedKestrola::builtInDeviceId, inputId, outputId };
    EXPECT_EQ (listDevices(), attached);

    sim.unplug();
    EXPECT_EQ (listDevices(), std::vector<AudioObjectID> { SimulatedKestrola::builtInDeviceId });

    OSStatus status = kAudioHardwareNoError;
    // The error must name the object as bad: the whole device is gone, not just this property.
    getFloat64Property (inputId, { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, 0 }, &status);
    EXPECT_EQ (status, kAudioHardwareBadObjectError);

    sim.plug();
    EXPECT_EQ (listDevices(), attached);
}

TEST_F (SimulatedKestrolaTest, RatesAreNominal44100Or48000And32000ThroughThePhysicalFormat)
{
    const AudioObjectPropertyAddress nominal { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeWildcard, 0 };
    const AudioObjectPropertyAddress physical { kAudioStreamPropertyPhysicalFormat, kAudioObjectPropertyScopeWildcard, 0 };
    auto& audio = sim.audioObjects();

    // This rate is refused as a nominal rate, yet it is accepted further down through the physical
    // format.
    const double refused = 32000.0;
    EXPECT_NE (audio.setPropertyData (inputId, nominal, sizeof (refused), &refused), kAudioHardwareNoError);

    const double accepted = 44100.0;
    EXPECT_EQ (audio.setPropertyData (inputId, nominal, sizeof (accepted), &accepted), kAudioHardwareNoError);
    EXPECT_EQ (getFloat64Property (inputId, nominal), 44100.0);
    // Each side keeps its own rate; changing the input leaves the output at 48000.
    EXPECT_EQ (getFloat64Property (outputId, nominal), 48000.0);

    auto format = linearPcmStereo16 (32000.0);
    EXPECT_EQ (audio.setPropertyData (outputId, physical, sizeof (format), &format), kAudioHardwareNoError);
    EXPECT_EQ (getFloat64Property (outputId, nominal), 32000.0);

    // A mono format is refused as a whole, so the 48000 it carries must not be taken over either.
    // The next call gives 4 bytes where a double needs 8. After both, the output still reports
    // 32000.
    format.mChannelsPerFrame = 1;
    format.mSampleRate = 48000.0;
    EXPECT_NE (audio.setPropertyData (outputId, physical, sizeof (format), &format), kAudioHardwareNoError);
    EXPECT_NE (audio.setPropertyData (outputId, nominal, sizeof (float), &accepted), kAudioHardwareNoError);
    EXPECT_EQ (getFloat64Property (outputId, nominal), 32000.0);
}

TEST (SimulatedKestrolaStatus, NotConnectedOnlyWhileNoMicrophoneIsAttached)
{
    EXPECT_EQ (SimulatedKestrola (false).microphoneStatus(), MicrophoneStatus::notConnected);

    // Two microphones, both attached at the start; plug and unplug below choose one by index, 0 or
    // 1.
    SimulatedKestrola sim (true, 2);
    EXPECT_EQ (sim.microphoneStatus(), MicrophoneStatus::ready);

    struct Step { const char* what; bool plug; int microphone; MicrophoneStatus expected; };
    // The steps build on one another, so their order matters: the status turns to notConnected
    // only when the second of the two is unplugged as well.
    const Step steps[] {
        { "the first unplugged, the second still there", false, 0, MicrophoneStatus::ready },
        { "both unplugged", false, 1, MicrophoneStatus::notConnected },
        { "the second plugged back", true, 1, MicrophoneStatus::ready },
    };

    for (const auto& step : steps)
    {
        if (step.plug)
            sim.plug (step.microphone);
        else
            sim.unplug (step.microphone);

        EXPECT_EQ (sim.microphoneStatus(), step.expected) << step.what;
    }
}
