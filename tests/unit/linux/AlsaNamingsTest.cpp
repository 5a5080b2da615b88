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
        AlsaNamingTest() : EmulatedKestrolaTest (named (GetParam())), names (kestrolaRoleNames (GetParam())) {}

        void SetUp() override
        {
            EmulatedKestrolaTest::SetUp();
            testbed.plug();
            audio.emplace (juce::File ("/proc/asound"), "kestrola-no-sound-server");
        }

        template <typename Value>
        OSStatus read (AudioObjectPropertyAddress address, Value& value)
        {
            value = {};
            auto size = (uint32_t) sizeof (Value);
            return audio->getPropertyData (card, address, size, &value);
        }

        template <typename Value>
        OSStatus write (AudioObjectPropertyAddress address, Value value)
        {
            return audio->setPropertyData (card, address, sizeof (Value), &value);
        }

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

    for (const auto& c : { Case { kAudioDevicePropertyVolumeDecibels, in, 1, 12.0f }, Case { kAudioDevicePropertyVolumeDecibels, in, 2, 12.0f },
                           Case { kAudioDevicePropertyVolumeDecibels, out, 1, 0.0f }, Case { kAudioDevicePropertyVolumeDecibels, out, 2, 0.0f } })
    {
        float decibels = -100.0f;
        EXPECT_EQ (read ({ c.selector, c.scope, c.element }, decibels), kAudioHardwareNoError) << c.scope << " " << c.element;
        EXPECT_FLOAT_EQ (decibels, c.decibels);
    }

    ASSERT_EQ (testbed.amixer ({ "cset", "name=" + names.monitorSwitch, "on" }), 0);
    ASSERT_EQ (testbed.amixer ({ "cset", "name=" + names.outputMute, "off" }), 0);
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
    EXPECT_EQ (write ({ kAudioDevicePropertyVolumeDecibels, out, 0 }, -10.0f), kAudioHardwareNoError);
    EXPECT_EQ (write ({ kAudioDevicePropertyMute, in, 0 }, 1u), kAudioHardwareNoError);
    EXPECT_EQ (write ({ kAudioDevicePropertyMute, out, 0 }, 1u), kAudioHardwareNoError);
    EXPECT_EQ (write ({ kAudioDevicePropertyPlayThru, in, 0 }, 1u), kAudioHardwareNoError);

    EXPECT_EQ (stateOf (names.inputVolume), (std::vector<long> { 80, 48 }));
    EXPECT_EQ (stateOf (names.outputVolume), (std::vector<long> { 120, 120 }));
    EXPECT_EQ (stateOf (names.inputMute), std::vector<long> { 0 });
    EXPECT_EQ (stateOf (names.outputMute), std::vector<long> { 0 });
    EXPECT_EQ (stateOf (names.monitorSwitch), std::vector<long> { 1 });

    // The monitoring level is the USB channel's, not a fader's; an output level before the
    // monitor mixer is left alone, since the user hears the mix after it.
    EXPECT_EQ (stateOf (names.monitorVolume), (std::vector<long> { 0, 0 }));

    if (! names.bypassedOutputVolume.empty())
    {
        EXPECT_EQ (stateOf (names.bypassedOutputVolume), (std::vector<long> { 160, 160 }));
    }
}

INSTANTIATE_TEST_SUITE_P (DriverNamings, AlsaNamingTest,
                          testing::Values (KestrolaNaming::plain, KestrolaNaming::named, KestrolaNaming::pcmAndHeadphones,
                                           KestrolaNaming::capsuleAndPhones),
                          [] (const testing::TestParamInfo<KestrolaNaming>& naming)
                          {
                              return naming.param == KestrolaNaming::named ? std::string ("TerminalStrings")
                                   : naming.param == KestrolaNaming::pcmAndHeadphones ? std::string ("PcmAndHeadphones")
                                   : naming.param == KestrolaNaming::capsuleAndPhones ? std::string ("MakersOwnTerminalStrings")
                                                                                      : std::string ("Plain");
                          });
