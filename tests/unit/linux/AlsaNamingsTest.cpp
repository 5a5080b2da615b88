/*
 * Runs the ALSA audio objects against an emulated microphone under several driver namings and
 * checks that each property lands on the right control. A fixture builds the testbed with one
 * naming, plugs it in and then creates AlsaAudioObjects. The tests go both ways: amixer sets a
 * control and the property is read back, or a property is written and the testbed's stored state
 * is examined. Four namings share a parameterised suite with a value per channel, and the gadget
 * layout with one value a side has its own fixture.
 */
#include "unit/linux/LinuxTestSupport.h"
#include "platform/linux/AlsaAudioObjects.h"

namespace
{
    constexpr AudioObjectID card = AlsaAudioObjects::firstCardObject;
    constexpr uint32_t in = kAudioObjectPropertyScopeInput;
    constexpr uint32_t out = kAudioObjectPropertyScopeOutput;

    KestrolaTestbed::Options named (KestrolaNaming naming)
    {
        auto options = kestrolaIdentity();
        options.naming = naming;
        return options;
    }

    /** The emulated microphone as the driver names it in one of its namings. */
    class AlsaNamingTest : public EmulatedKestrolaTest, public testing::WithParamInterface<KestrolaNaming>
    {
    protected:
        // Testbed and expected names come from the same parameter, so each naming is checked
        // against its own control names.
        AlsaNamingTest() : EmulatedKestrolaTest (named (GetParam())), names (kestrolaRoleNames (GetParam())) {}

        // The audio objects are made after the plug, so the card is there when they are built; the
        // optional lets that wait until after the constructor.
        void SetUp() override
        {
            EmulatedKestrolaTest::SetUp();
            testbed.plug();
            audio.emplace (juce::File ("/proc/asound"), "kestrola-no-sound-server");
        }

        // Clears value first, so a caller's preset does not outlast the call. Zero is also a real
        // level, so callers check the returned status as well.
        template <typename Value>
        OSStatus read (AudioObjectPropertyAddress address, Value& value)
        {
            value = {};
            auto size = (uint32_t) sizeof (Value);
            return audio->getPropertyData (card, address, size, &value);
        }

        // The argument's type sets the byte count passed on, so callers must write a level as
        // 20.0f, not as a double, and a switch as 1u.
        template <typename Value>
        OSStatus write (AudioObjectPropertyAddress address, Value value)
        {
            return audio->setPropertyData (card, address, sizeof (Value), &value);
        }

        // Throws for a name the card does not have, which fails the test instead of comparing an
        // empty value.
        std::vector<long> stateOf (const std::string& control) const
        {
            return testbed.readState().at (control);
        }

        const KestrolaRoleNames names;
        std::optional<AlsaAudioObjects> audio;
    };
}

TEST_P (AlsaNamingTest, EveryControlReadsBackTheDevicesLevels)
{
    struct Case { uint32_t selector; uint32_t scope; uint32_t element; float decibels; };

    // These are the levels before a test changes one: 12 dB for capture and 0 dB for playback.
    for (const auto& c : { Case { kAudioDevicePropertyVolumeDecibels, in, 1, 12.0f }, Case { kAudioDevicePropertyVolumeDecibels, in, 2, 12.0f },
                           Case { kAudioDevicePropertyVolumeDecibels, out, 1, 0.0f }, Case { kAudioDevicePropertyVolumeDecibels, out, 2, 0.0f } })
    {
        float decibels = -100.0f;
        EXPECT_EQ (read ({ c.selector, c.scope, c.element }, decibels), kAudioHardwareNoError) << c.scope << " " << c.element;
        EXPECT_FLOAT_EQ (decibels, c.decibels);
    }

    ASSERT_EQ (testbed.amixer ({ "cset", "name=" + names.monitorSwitch, "on" }), 0);
    // An ALSA switch is on when sound passes, the reverse of a mute: off here must read back as
    // mute 1, and the untouched capture switch as mute 0.
    ASSERT_EQ (testbed.amixer ({ "cset", "name=" + names.outputMute, "off" }), 0);
    // The output counts quarter dB up from -40 dB, so the right channel's 40 is -40 + 40 * 0.25 =
    // -30 dB.
    ASSERT_EQ (testbed.amixer ({ "cset", "name=" + names.outputVolume, "120,40" }), 0);

    uint32_t playThrough = 0, outputMute = 0, inputMute = 1;
    float right = 0.0f;
    EXPECT_EQ (read ({ kAudioDevicePropertyPlayThru, in, 0 }, playThrough), kAudioHardwareNoError);
    EXPECT_EQ (read ({ kAudioDevicePropertyMute, out, 0 }, outputMute), kAudioHardwareNoError);
    EXPECT_EQ (read ({ kAudioDevicePropertyMute, in, 0 }, inputMute), kAudioHardwareNoError);
    EXPECT_EQ (read ({ kAudioDevicePropertyVolumeDecibels, out, 2 }, right), kAudioHardwareNoError);
    EXPECT_EQ (playThrough, 1u);
    EXPECT_EQ (outputMute, 1u);
    EXPECT_EQ (inputMute, 0u);
    EXPECT_FLOAT_EQ (right, -30.0f);
}

TEST_P (AlsaNamingTest, EveryWriteReachesTheControlOfItsUnit)
{
    EXPECT_EQ (write ({ kAudioDevicePropertyVolumeDecibels, in, 1 }, 20.0f), kAudioHardwareNoError);
    // Element 0 is the whole side: -10 dB is (-10 + 40) / 0.25 = 120, expected on both channels.
    EXPECT_EQ (write ({ kAudioDevicePropertyVolumeDecibels, out, 0 }, -10.0f), kAudioHardwareNoError);
    EXPECT_EQ (write ({ kAudioDevicePropertyMute, in, 0 }, 1u), kAudioHardwareNoError);
    EXPECT_EQ (write ({ kAudioDevicePropertyMute, out, 0 }, 1u), kAudioHardwareNoError);
    EXPECT_EQ (write ({ kAudioDevicePropertyPlayThru, in, 0 }, 1u), kAudioHardwareNoError);

    // Element 1 alone was written: 20 dB in quarter steps is 80, and the second channel keeps its
    // 12 dB as 48.
    EXPECT_EQ (stateOf (names.inputVolume), (std::vector<long> { 80, 48 }));
    EXPECT_EQ (stateOf (names.outputVolume), (std::vector<long> { 120, 120 }));
    EXPECT_EQ (stateOf (names.inputMute), std::vector<long> { 0 });
    EXPECT_EQ (stateOf (names.outputMute), std::vector<long> { 0 });
    EXPECT_EQ (stateOf (names.monitorSwitch), std::vector<long> { 1 });

    // The monitoring level is the USB channel's, not a fader's; an output level before the
    // monitor mixer is left alone, since the user hears the mix after it.
    EXPECT_EQ (stateOf (names.monitorVolume), (std::vector<long> { 0, 0 }));

    // The name is empty for a naming that has no such control.
    if (! names.bypassedOutputVolume.empty())
    {
        EXPECT_EQ (stateOf (names.bypassedOutputVolume), (std::vector<long> { 160, 160 }));
    }
}

// Applies to every TEST_P of this fixture, including the one at the end of the file.
INSTANTIATE_TEST_SUITE_P (DriverNamings, AlsaNamingTest,
                          testing::Values (KestrolaNaming::plain, KestrolaNaming::named, KestrolaNaming::pcmAndHeadphones,
                                           KestrolaNaming::capsuleAndPhones),
                          [] (const testing::TestParamInfo<KestrolaNaming>& naming)
                          {
                              // GoogleTest needs a distinct name for each parameter. A naming
                              // without a branch here falls through to "Plain", so a new one needs
                              // its own branch.
                              return naming.param == KestrolaNaming::named ? std::string ("TerminalStrings")
                                   : naming.param == KestrolaNaming::pcmAndHeadphones ? std::string ("PcmAndHeadphones")
                                   : naming.param == KestrolaNaming::capsuleAndPhones ? std::string ("MakersOwnTerminalStrings")
                                                                                      : std::string ("Plain");
                          });

namespace
{
    /** The kernel's USB audio gadget with the microphone's identity: a volume and a mute a side,
        on the master channel alone. */
    class MasterChannelCardTest : public EmulatedKestrolaTest
    {
    protected:
        MasterChannelCardTest() : EmulatedKestrolaTest (named (KestrolaNaming::uac1Gadget)) {}

        void SetUp() override
        {
            EmulatedKestrolaTest::SetUp();
            testbed.plug();
            audio.emplace (juce::File ("/proc/asound"), "kestrola-no-sound-server");
        }

        // Returns the value even when the read fails, since EXPECT does not stop the test; the
        // preset -100 lies outside the levels expected here.
        float decibels (uint32_t scope, uint32_t element)
        {
            float value = -100.0f;
            auto size = (uint32_t) sizeof (value);
            EXPECT_EQ (audio->getPropertyData (card, { kAudioDevicePropertyVolumeDecibels, scope, element }, size, &value), kAudioHardwareNoError);
            return value;
        }

        std::optional<AlsaAudioObjects> audio;
    };
}

TEST_F (MasterChannelCardTest, EachSideSaysItsVolumeIsOneValueAndBothChannelsReadAndWriteThatValue)
{
    for (const auto scope : { in, out })
    {
        uint32_t shared = 0;
        auto size = (uint32_t) sizeof (shared);
        EXPECT_EQ (audio->getPropertyData (card, { kAudioDevicePropertyVolumeSharedByChannels, scope, 0 }, size, &shared), kAudioHardwareNoError);
        EXPECT_EQ (shared, 1u) << scope;
    }

    // The gadget steps by half a dB; a write to either channel is the one value.
    ASSERT_EQ (testbed.amixer ({ "cset", "name=Capture Volume Capture Volume", "40" }), 0);
    EXPECT_FLOAT_EQ (decibels (in, 1), 20.0f);
    EXPECT_FLOAT_EQ (decibels (in, 2), 20.0f);

    const float quieter = -12.5f;
    EXPECT_EQ (audio->setPropertyData (card, { kAudioDevicePropertyVolumeDecibels, out, 2 }, sizeof (quieter), &quieter), kAudioHardwareNoError);
    // The control holds a single number: (-12.5 + 40) / 0.5 = 55. It was written through channel 2
    // and must read the same through channel 1.
    EXPECT_EQ (testbed.readState().at ("Playback Volume Playback Volume"), std::vector<long> { 55 });
    EXPECT_FLOAT_EQ (decibels (out, 1), -12.5f);

    // No monitoring unit: play-through has no control to read.
    uint32_t playThrough = 0;
    auto size = (uint32_t) sizeof (playThrough);
    // An error is expected, not success with 0, so that "off" and "no such control" stay distinct.
    EXPECT_EQ (audio->getPropertyData (card, { kAudioDevicePropertyPlayThru, in, 0 }, size, &playThrough), kAudioHardwareUnknownPropertyError);
}

TEST_P (AlsaNamingTest, TheMicrophonesOwnLayoutHasAVolumeForEachChannel)
{
    for (const auto scope : { in, out })
    {
        uint32_t shared = 1;
        EXPECT_EQ (read ({ kAudioDevicePropertyVolumeSharedByChannels, scope, 0 }, shared), kAudioHardwareNoError);
        EXPECT_EQ (shared, 0u) << scope;
    }
}
