/*
 * Runs the ALSA audio service against an emulated sound card and checks that it answers as a Core
 * Audio style device would. Most tests plug the card in, then change one side and look at the
 * other: a property written through the service is read back as raw control steps from the
 * testbed, and a control set with amixer is read back as a property or awaited in a ListenerLog.
 * Sample rates come from a stream status text the tests supply, or from a PipeWire server where
 * the fixture starts one. Tests that go through the device code install an AlsaOnlyBackend and
 * undo its process-wide state with DeviceStateReset.
 */
#include "unit/linux/LinuxTestSupport.h"
#include "device/DeviceLookup.h"
#include "device/MicrophoneSnapshot.h"
#include "device/Microphones.h"
#include "device/RegisterDeviceCallBacks.h"
#include "device/SampleRate.h"
#include "platform/linux/AlsaAudioObjects.h"
#include "platform/linux/NoUsbDevices.h"
#include "fixtures/pipewire/PipeWireDeviceNode.h"
#include "fixtures/pipewire/PipeWireServer.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace
{
    // The testbed plugs in a single card, so the tests can address it by the first card's ID,
    // without looking it up. The read and write helpers below have it built in.
    constexpr AudioObjectID card = AlsaAudioObjects::firstCardObject;
    constexpr uint32_t in = kAudioObjectPropertyScopeInput;
    constexpr uint32_t out = kAudioObjectPropertyScopeOutput;

    /** A sound server socket nobody listens on: a machine without PipeWire. */
    const juce::String noSoundServer = "kestrola-no-sound-server";

    // Reads one property of the card. The size asked for is that of the variable passed in, so its
    // type must match the property: float for volumes, uint32_t for switches, double for rates.
    template <typename Value>
    OSStatus read (AudioObjects& audio, AudioObjectPropertyAddress address, Value& value)
    {
        // Clears the variable before the call, so a value left from an earlier read can't pass for
        // an answer. Starting values given by callers don't survive a failed read either.
        value = {};
        auto size = (uint32_t) sizeof (Value);
        return audio.getPropertyData (card, address, size, &value);
    }

    // Writes one property of the card. The size sent follows from the argument's type, so literals
    // need the right suffix: 1.0f for a volume, 1u for a switch, 44100.0 for a rate. A plain 1
    // would go out as an int.
    template <typename Value>
    OSStatus write (AudioObjects& audio, AudioObjectPropertyAddress address, Value value)
    {
        return audio.setPropertyData (card, address, sizeof (Value), &value);
    }

    // Lists the device IDs the service knows, or nothing when the call fails, so an empty result
    // alone doesn't tell a missing card from an error.
    std::vector<AudioObjectID> devices (AudioObjects& audio)
    {
        const AudioObjectPropertyAddress list { kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0 };
        std::vector<AudioObjectID> ids (8);
        // Size goes in as the room available, 8 IDs of 4 bytes, and comes back as the bytes filled
        // in. One card gives 4, and the resize below then cuts the list to 4 / 4 = 1 ID.
        auto size = (uint32_t) (ids.size() * sizeof (AudioObjectID));

        if (audio.getPropertyData (kAudioObjectSystemObject, list, size, ids.data()) != kAudioHardwareNoError)
            return {};

        ids.resize (size / sizeof (AudioObjectID));
        return ids;
    }

    // Reads just the first four bytes of the stream configuration, which in an AudioBufferList are
    // the number of buffers. A failed read gives 0, because read clears the variable first.
    uint32_t streamBuffers (AudioObjects& audio, uint32_t scope)
    {
        uint32_t buffers = 0xffffffff;
        read (audio, { kAudioDevicePropertyStreamConfiguration, scope, 0 }, buffers);
        return buffers;
    }

    /** One listener call: where it ran and what it was told. */
    struct Heard
    {
        std::thread::id thread;
        AudioObjectID object;
        // A copy of the addresses, since the array handed to a listener belongs to its caller.
        std::vector<AudioObjectPropertyAddress> addresses;
    };

    /** A property listener that records its calls; safe on any thread. */
    class ListenerLog
    {
    public:
        // Static because the service takes a plain function pointer; the log itself travels in the
        // client data pointer. It must therefore stay alive for as long as it is registered and
        // the service can call it.
        static OSStatus listener (AudioObjectID object, uint32_t count, const AudioObjectPropertyAddress* addresses, void* self)
        {
            auto& log = *static_cast<ListenerLog*> (self);
            const std::scoped_lock lock (log.mutex);
            log.calls.push_back ({ std::this_thread::get_id(), object, { addresses, addresses + count } });
            return kAudioHardwareNoError;
        }

        // Returns a copy made under the lock, so a test can look through the calls while the
        // service's thread adds more.
        std::vector<Heard> all() const
        {
            const std::scoped_lock lock (mutex);
            return calls;
        }

        // Counts all calls since the log was made, not new ones. To wait for one more call, take
        // the present size first and wait for that plus one.
        bool waitForCalls (size_t count) const
        {
            return waitUntil ([this, count] { return all().size() >= count; }, 5000);
        }

    private:
        mutable std::mutex mutex;
        std::vector<Heard> calls;
    };

    // Keeps order and repeats, so comparing the result with a one-element list also proves that
    // the call carried a single address.
    std::vector<uint32_t> selectorsOf (const Heard& heard)
    {
        std::vector<uint32_t> selectors;

        for (auto& address : heard.addresses)
            selectors.push_back (address.mSelector);

        return selectors;
    }

    // Starts each test with the card plugged in and a service that has no sound server to ask, so
    // rates can come from the stream status alone.
    class AlsaAudioObjectsTest : public EmulatedKestrolaTest
    {
    protected:
        void SetUp() override
        {
            EmulatedKestrolaTest::SetUp();
            testbed.plug();
            // Comes after plug(), so the service meets a card that is already there. Tests that
            // need the card to come or go unplug it themselves.
            audio.emplace (juce::File ("/proc/asound"), noSoundServer);
        }

        // The raw value of a mixer control as the testbed holds it, not as the service reports it,
        // so a write is checked independently. Channel 0 is left and 1 is right; a missing control
        // or channel throws and fails the test.
        long stateOf (const std::string& control, size_t channel = 0) const
        {
            return testbed.readState().at (control).at (channel);
        }

        // Made once the card is plugged in, as the program finds it at start.
        std::optional<AlsaAudioObjects> audio;
    };

    /** The Kestrola's card with a capture source selection as well. */
    class AlsaCaptureSourceTest : public EmulatedKestrolaTest
    {
    protected:
        // Passes its own options to the base. Unlike AlsaAudioObjectsTest it neither plugs the
        // card in nor makes a service, so its test does both.
        AlsaCaptureSourceTest() : EmulatedKestrolaTest (withSelector()) {}

        // Static because it is called to make the base's argument, before any part of the fixture
        // exists.
        static KestrolaTestbed::Options withSelector()
        {
            auto options = kestrolaIdentity();
            options.captureSource = true;
            return options;
        }
    };

    /** A card of another maker: same product string, other manufacturer. */
    class AlsaOtherMakerTest : public EmulatedKestrolaTest
    {
    protected:
        // As with the capture source fixture, the test has to plug the card in itself.
        AlsaOtherMakerTest() : EmulatedKestrolaTest (otherMaker()) {}

        static KestrolaTestbed::Options otherMaker()
        {
            auto options = kestrolaIdentity();
            options.manufacturer = "Someone Else";
            return options;
        }
    };

    /** The ALSA audio service installed for the device code, with no USB, presence or power. */
    struct AlsaOnlyBackend final : PlatformBackend
    {
        // Uses the absent server unless told otherwise, so a test meets PipeWire only when it
        // passes another remote.
        explicit AlsaOnlyBackend (juce::String pipeWireRemote = noSoundServer) : audio (juce::File ("/proc/asound"), pipeWireRemote) {}

        AudioObjects& audioObjects() override   { return audio; }
        UsbBus& usbBus() override               { return usb; }
        Presence& presence() override           { return presenceService; }
        Power& power() override                 { return powerService; }

        struct NoPresence final : Presence
        {
            // Drops the registration, so no arrival or removal callback comes from this backend;
            // the tests look for the card themselves.
            void registerDeviceCallbacks (int32_t, int32_t, PresenceCallback, PresenceCallback, void*) override {}
        };

        struct NoPower final : Power
        {
            // Hands out 0 as the connection and keeps no callback, so no sleep or wake event
            // reaches the device code.
            PowerConnection registerForSystemPower (void*, PowerCallback) override   { return 0; }
            IOReturn allowPowerChange (PowerConnection, intptr_t) override           { return kIOReturnError; }
        };

        AlsaAudioObjects audio;
        NoUsbDevices usb;
        NoPresence presenceService;
        NoPower powerService;
    };

    /** Leaves no device state behind for the next test. */
    /** The PipeWire daemon comes before the testbed: starting it sets the environment, which the
        testbed's thread reads, and forks, which a process with that thread had better not. */
    struct PipeWireBeforeTestbed
    {
        PipeWireServer server;
    };

    // Base classes are made in the order listed and destroyed in reverse, so the server starts
    // before the testbed and outlives it. Swapping the two bases would undo the order explained
    // above.
    class AlsaAudioObjectsWithPipeWireTest : protected PipeWireBeforeTestbed, public AlsaAudioObjectsTest
    {
    };

    struct DeviceStateReset
    {
        // Tests declare this before the backend and the ScopedPlatform, so it runs after both have
        // gone. The globals are then cleared when this backend's service can no longer report
        // anything.
        ~DeviceStateReset()
        {
            clearDeviceCallbackOwner();
            // The microphone followed is the device code's for the process: the next test starts from none.
            resetMicrophones();
            mydeviceStruct.callback = nullptr;
            // 0 stands for no device: it is what AlsaOtherMakerTest expects when no card matches,
            // and an ID left over from an earlier test would make that test fail.
            gInAudioObjectID = 0;
            gOutAudioObjectID = 0;
        }
    };
}

TEST_F (AlsaAudioObjectsTest, TheCardIsADeviceNamedByItsUsbStringsWithOnePcmDevicePerDirection)
{
    EXPECT_EQ (devices (*audio), std::vector<AudioObjectID> { card });

    juce::String uid, name, manufacturer;
    // The three strings are asked for in different scopes on purpose: input and output are one
    // object here, and both must give the card's own strings.
    EXPECT_EQ (audio->getStringPropertyData (card, { kAudioDevicePropertyDeviceUID, in, 0 }, uid), kAudioHardwareNoError);
    EXPECT_EQ (audio->getStringPropertyData (card, { kAudioObjectPropertyName, out, 0 }, name), kAudioHardwareNoError);
    EXPECT_EQ (audio->getStringPropertyData (card, { kAudioObjectPropertyManufacturer, in, 0 }, manufacturer), kAudioHardwareNoError);
    EXPECT_EQ (uid, "hw:CARD=Kestrola");
    EXPECT_EQ (name, BuildConstants::productName);
    EXPECT_EQ (manufacturer, BuildConstants::manufacturerName);

    // One buffer in each scope means one PCM stream per direction.
    EXPECT_EQ (streamBuffers (*audio, in), 1u);
    EXPECT_EQ (streamBuffers (*audio, out), 1u);
}

TEST_F (AlsaAudioObjectsTest, TheDeviceCodeFindsTheCardAsBothItsInputAndOutputObject)
{
    const DeviceStateReset reset;
    AlsaOnlyBackend backend;
    const ScopedPlatform installed (backend);

    CreateInputDeviceArray (BuildConstants::productName, BuildConstants::manufacturerName, &mydeviceStruct);

    // Both globals hold the same ID, because the card is a single object with two scopes rather
    // than one device per direction.
    EXPECT_EQ (gInAudioObjectID.load(), card);
    EXPECT_EQ (gOutAudioObjectID.load(), card);
}

TEST_F (AlsaOtherMakerTest, TheDeviceCodeSkipsACardOfAnotherManufacturer)
{
    const DeviceStateReset reset;
    testbed.plug();
    AlsaOnlyBackend backend;
    const ScopedPlatform installed (backend);

    // Asks for the real manufacturer's name while the card carries another one. The product name
    // matches, so only the manufacturer can rule the card out.
    CreateInputDeviceArray (BuildConstants::productName, BuildConstants::manufacturerName, &mydeviceStruct);

    // The service does list the card, so the two zeros below come from the device code passing it
    // over and not from a card that wasn't found.
    EXPECT_EQ (devices (backend.audio).size(), 1u);
    EXPECT_EQ (gInAudioObjectID.load(), 0u);
    EXPECT_EQ (gOutAudioObjectID.load(), 0u);
}

TEST_F (AlsaAudioObjectsTest, VolumesInDecibelsLandOnTheNearestStepOfTheChannelsAndAreClamped)
{
    // left and right are the raw steps expected on the two channels after the write, and readBack
    // is the decibel value of the step that was really set.
    struct Case { uint32_t scope; uint32_t element; float written; const char* control; long left; long right; float readBack; };
    // The rows build on each other, so their order matters: each one expects the channel it didn't
    // write to keep its earlier step. For capture the step is dB / 0.25, so 12.1 gives 48.4 and
    // lands on 48, while 12.2 gives 48.8 and lands on 49, read back as 12.25. For playback it is
    // (dB + 40) / 0.25, so -20.5 gives 78. Values outside the range stop at its ends, as 40 dB
    // does at step 136.
    const Case cases[] {
        // The capture volume steps 0.25 dB over 0..34 dB (raw 0..136); it starts at 12 dB.
        { in, 1, 20.0f, "Mic Capture Volume", 80, 48, 20.0f },
        { in, 2, 12.1f, "Mic Capture Volume", 80, 48, 12.0f },
        { in, 2, 12.2f, "Mic Capture Volume", 80, 49, 12.25f },
        { in, 1, 40.0f, "Mic Capture Volume", 136, 49, 34.0f },
        { in, 1, -3.0f, "Mic Capture Volume", 0, 49, 0.0f },
        // The playback volume steps 0.25 dB over -40..0 dB (raw 0..160); element 0 is every channel.
        { out, 1, -10.0f, "PCM Playback Volume", 120, 160, -10.0f },
        { out, 0, -20.5f, "PCM Playback Volume", 78, 78, -20.5f },
        { out, 2, -60.0f, "PCM Playback Volume", 78, 0, -40.0f },
        { out, 0, 5.0f, "PCM Playback Volume", 160, 160, 0.0f },
    };

    for (const auto& c : cases)
    {
        const AudioObjectPropertyAddress address { kAudioDevicePropertyVolumeDecibels, c.scope, c.element };
        EXPECT_EQ (write (*audio, address, c.written), kAudioHardwareNoError) << c.written;
        EXPECT_EQ (stateOf (c.control, 0), c.left) << c.written;
        EXPECT_EQ (stateOf (c.control, 1), c.right) << c.written;

        float decibels = -1.0f;
        EXPECT_EQ (read (*audio, address, decibels), kAudioHardwareNoError);
        EXPECT_FLOAT_EQ (decibels, c.readBack) << c.written;
    }

    // Element 0 of the output reads the loudest channel.
    ASSERT_EQ (testbed.amixer ({ "cset", "name=PCM Playback Volume", "40,100" }), 0);
    float master = 0.0f;
    EXPECT_EQ (read (*audio, { kAudioDevicePropertyVolumeDecibels, out, 0 }, master), kAudioHardwareNoError);
    // Step 100 is 100 * 0.25 - 40 = -15 dB and step 40 is -30 dB, so the answer is the louder
    // channel, not the first one or the mean.
    EXPECT_FLOAT_EQ (master, -15.0f);
}

TEST_F (AlsaAudioObjectsTest, VolumesChangedElsewhereReadBackInDecibels)
{
    // Raw steps set from outside the service. They turn into 100 * 0.25 = 25 dB and 21 * 0.25 =
    // 5.25 dB for capture, and -40 dB and 159 * 0.25 - 40 = -0.25 dB for playback.
    ASSERT_EQ (testbed.amixer ({ "cset", "name=Mic Capture Volume", "100,21" }), 0);
    ASSERT_EQ (testbed.amixer ({ "cset", "name=PCM Playback Volume", "0,159" }), 0);

    struct Case { uint32_t scope; uint32_t element; float decibels; };
    for (const auto& c : { Case { in, 1, 25.0f }, Case { in, 2, 5.25f }, Case { out, 1, -40.0f }, Case { out, 2, -0.25f } })
    {
        float decibels = -100.0f;
        EXPECT_EQ (read (*audio, { kAudioDevicePropertyVolumeDecibels, c.scope, c.element }, decibels), kAudioHardwareNoError);
        EXPECT_FLOAT_EQ (decibels, c.decibels) << c.scope << " " << c.element;
    }
}

TEST_F (AlsaAudioObjectsTest, VolumeElementsWithoutAChannelAreUnknown)
{
    float value = 1.0f;

    // The capture side has channels 1 and 2 but no element 0, unlike playback, where 0 is every
    // channel. Channel 3 doesn't exist, and a volume needs a direction, so the global scope is
    // refused as well. Reads and writes must give the same error.
    for (const auto& address : { AudioObjectPropertyAddress { kAudioDevicePropertyVolumeDecibels, in, 0 },
                                 AudioObjectPropertyAddress { kAudioDevicePropertyVolumeDecibels, in, 3 },
                                 AudioObjectPropertyAddress { kAudioDevicePropertyVolumeScalar, out, 3 },
                                 AudioObjectPropertyAddress { kAudioDevicePropertyVolumeDecibels, kAudioObjectPropertyScopeGlobal, 1 } })
    {
        EXPECT_EQ (read (*audio, address, value), kAudioHardwareUnknownPropertyError);
        EXPECT_EQ (write (*audio, address, 1.0f), kAudioHardwareUnknownPropertyError);
    }

    // NaN has no nearest step, and since every ordered comparison with it is false, clamping can't
    // be relied on to bring it into range. It must be refused before it reaches the control.
    EXPECT_EQ (write (*audio, { kAudioDevicePropertyVolumeDecibels, in, 1 }, std::numeric_limits<float>::quiet_NaN()), kAudioHardwareBadPropertySizeError);
    // Still the starting step, 12 dB / 0.25 = 48, so none of the refused writes got through to
    // this channel.
    EXPECT_EQ (stateOf ("Mic Capture Volume"), 48);
}

TEST_F (AlsaAudioObjectsTest, ScalarsAreTheControlsRangeNormalised)
{
    // A scalar is a fraction of the raw range: 0.5 * 136 = 68 and 0.25 * 160 = 40. 1.5 is clamped
    // to 1 and gives the top step, 160.
    EXPECT_EQ (write (*audio, { kAudioDevicePropertyVolumeScalar, in, 1 }, 0.5f), kAudioHardwareNoError);
    EXPECT_EQ (write (*audio, { kAudioDevicePropertyVolumeScalar, out, 2 }, 1.5f), kAudioHardwareNoError);
    EXPECT_EQ (write (*audio, { kAudioDevicePropertyVolumeScalar, out, 1 }, 0.25f), kAudioHardwareNoError);
    EXPECT_EQ (stateOf ("Mic Capture Volume", 0), 68);
    EXPECT_EQ (stateOf ("PCM Playback Volume", 1), 160);
    EXPECT_EQ (stateOf ("PCM Playback Volume", 0), 40);

    float scalar = 0.0f;
    EXPECT_EQ (read (*audio, { kAudioDevicePropertyVolumeScalar, in, 1 }, scalar), kAudioHardwareNoError);
    EXPECT_FLOAT_EQ (scalar, 0.5f);
    EXPECT_EQ (read (*audio, { kAudioDevicePropertyVolumeScalar, out, 1 }, scalar), kAudioHardwareNoError);
    EXPECT_FLOAT_EQ (scalar, 0.25f);
}

TEST_F (AlsaAudioObjectsTest, MutesArePathSwitchesOffAndPlayThroughIsTheMonitorSwitchOn)
{
    // written is the property's value and switchState the raw switch expected after it. The two
    // are opposite for a mute, since muting turns the path off, and equal for play-through.
    struct Case { uint32_t selector; uint32_t scope; uint32_t written; const char* control; long switchState; };
    const Case cases[] {
        { kAudioDevicePropertyMute, in, 1, "Mic Capture Switch", 0 },
        { kAudioDevicePropertyMute, in, 0, "Mic Capture Switch", 1 },
        { kAudioDevicePropertyMute, out, 1, "PCM Playback Switch", 0 },
        { kAudioDevicePropertyMute, out, 0, "PCM Playback Switch", 1 },
        { kAudioDevicePropertyPlayThru, in, 1, "Mic Playback Switch", 1 },
        { kAudioDevicePropertyPlayThru, in, 0, "Mic Playback Switch", 0 },
    };

    for (const auto& c : cases)
    {
        const AudioObjectPropertyAddress address { c.selector, c.scope, 0 };
        EXPECT_EQ (write (*audio, address, c.written), kAudioHardwareNoError);
        EXPECT_EQ (stateOf (c.control), c.switchState) << c.control << " " << c.written;

        uint32_t value = 99;
        EXPECT_EQ (read (*audio, address, value), kAudioHardwareNoError);
        EXPECT_EQ (value, c.written) << c.control;

        // The same switch flipped elsewhere reads the other way round.
        ASSERT_EQ (testbed.amixer ({ "cset", std::string ("name=") + c.control, c.switchState != 0 ? "off" : "on" }), 0);
        // The switch now holds the opposite of switchState, so whichever way round the property
        // works, it must read as the opposite of what was written.
        EXPECT_EQ (read (*audio, address, value), kAudioHardwareNoError);
        EXPECT_EQ (value, c.written == 0 ? 1u : 0u) << c.control;
    }

    uint32_t value = 0;
    // Addresses this card doesn't offer: play-through belongs to the input scope, mute is for the
    // whole direction and not for a channel, and there is no data source without a capture source
    // control.
    EXPECT_EQ (read (*audio, { kAudioDevicePropertyPlayThru, out, 0 }, value), kAudioHardwareUnknownPropertyError);
    EXPECT_EQ (read (*audio, { kAudioDevicePropertyMute, in, 1 }, value), kAudioHardwareUnknownPropertyError);
    EXPECT_EQ (read (*audio, { kAudioDevicePropertyDataSource, in, 0 }, value), kAudioHardwareUnknownPropertyError);
}

TEST_F (AlsaCaptureSourceTest, TheDataSourceIsTheCaptureSourceItem)
{
    testbed.plug();
    AlsaAudioObjects audio { juce::File ("/proc/asound"), noSoundServer };

    uint32_t source = 99;
    // The property's value is the item's index in the control, so 1 selects the second item.
    EXPECT_EQ (write (audio, { kAudioDevicePropertyDataSource, in, 0 }, 1u), kAudioHardwareNoError);
    EXPECT_EQ (testbed.readState().at ("PCM Capture Source").at (0), 1);
    EXPECT_EQ (read (audio, { kAudioDevicePropertyDataSource, in, 0 }, source), kAudioHardwareNoError);
    EXPECT_EQ (source, 1u);

    // There are two items, 0 and 1, so 2 is refused. The error differs from the one for a card
    // without the control, where the property itself is unknown.
    EXPECT_EQ (write (audio, { kAudioDevicePropertyDataSource, in, 0 }, 2u), kAudioHardwareIllegalOperationError);
    ASSERT_EQ (testbed.amixer ({ "cset", "name=PCM Capture Source", "Mic" }), 0);
    EXPECT_EQ (read (audio, { kAudioDevicePropertyDataSource, in, 0 }, source), kAudioHardwareNoError);
    // Mic, chosen by name from outside, is the first item and reads as 0.
    EXPECT_EQ (source, 0u);
}

TEST_F (AlsaAudioObjectsTest, ChangesArriveAsNotificationsOnTheServicesOwnThread)
{
    ASSERT_FALSE (devices (*audio).empty());
    ListenerLog log;
    const AudioObjectPropertyAddress everything { kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard };
    ASSERT_EQ (audio->addPropertyListener (card, everything, ListenerLog::listener, &log), kAudioHardwareNoError);
    // The same listener, address and data registered a second time. The test later counts exactly
    // one call per change, so a repeated registration must not double the calls.
    ASSERT_EQ (audio->addPropertyListener (card, everything, ListenerLog::listener, &log), kAudioHardwareNoError);

    // A change made elsewhere: amixer in another process.
    ASSERT_EQ (testbed.amixer ({ "cset", "name=Mic Capture Volume", "100,20" }), 0);
    ASSERT_TRUE (log.waitForCalls (1));

    const auto first = log.all().front();
    // The listener doesn't run on the thread that made the service, so whatever it touches needs a
    // lock, as in ListenerLog.
    EXPECT_NE (first.thread, std::this_thread::get_id());
    EXPECT_EQ (first.object, card);
    // One call covers the whole change: two channels, each as decibels and as a scalar, make 2 * 2
    // = 4 addresses.
    EXPECT_EQ (first.addresses.size(), 4u);
    for (auto& address : first.addresses)
    {
        EXPECT_EQ (address.mScope, in);
        EXPECT_TRUE (address.mSelector == kAudioDevicePropertyVolumeDecibels || address.mSelector == kAudioDevicePropertyVolumeScalar);
        EXPECT_TRUE (address.mElement == 1 || address.mElement == 2);
    }

    // A write through the service is heard too; one that changes nothing is not.
    EXPECT_EQ (write (*audio, { kAudioDevicePropertyMute, out, 0 }, 0u), kAudioHardwareNoError);
    EXPECT_EQ (write (*audio, { kAudioDevicePropertyPlayThru, in, 0 }, 1u), kAudioHardwareNoError);
    // Each change is awaited before the next one is made, so that every entry in the log can be
    // matched with its cause.
    ASSERT_TRUE (log.waitForCalls (2));
    ASSERT_TRUE (testbed.amixer ({ "cset", "name=PCM Playback Switch", "off" }) == 0);
    ASSERT_TRUE (log.waitForCalls (3));

    const auto calls = log.all();
    ASSERT_EQ (calls.size(), 3u);
    // If the mute write that changed nothing had been heard, it would stand here, ahead of the
    // play-through change.
    EXPECT_EQ (selectorsOf (calls[1]), std::vector<uint32_t> { kAudioDevicePropertyPlayThru });
    EXPECT_EQ (selectorsOf (calls[2]), std::vector<uint32_t> { kAudioDevicePropertyMute });
    EXPECT_EQ (calls[2].addresses[0].mScope, out);
}

TEST_F (AlsaAudioObjectsTest, ANewRangeFromTheDriverIsReadAgainAndHeardAsAVolumeChange)
{
    ASSERT_FALSE (devices (*audio).empty());
    ListenerLog log;
    ASSERT_EQ (audio->addPropertyListener (card, { kAudioDevicePropertyVolumeDecibels, in, kAudioObjectPropertyElementWildcard },
                                           ListenerLog::listener, &log), kAudioHardwareNoError);

    // The capture volume (step 48 of 136) moves from 0..34 dB to -12..22 dB: the same step is now 0 dB.
    testbed.setDecibelRange ("Mic Capture Volume", -1200, 2200);
    // No value was written here: the new range alone has to raise the call, because the same raw
    // step now means another volume.
    ASSERT_TRUE (log.waitForCalls (1));

    float decibels = -100.0f;
    EXPECT_EQ (read (*audio, { kAudioDevicePropertyVolumeDecibels, in, 1 }, decibels), kAudioHardwareNoError);
    // Step 48 now reads as 48 * 0.25 - 12 = 0 dB. With the old range it would still be 12 dB.
    EXPECT_FLOAT_EQ (decibels, 0.0f);

    EXPECT_EQ (write (*audio, { kAudioDevicePropertyVolumeDecibels, in, 2 }, 22.0f), kAudioHardwareNoError);
    // 22 dB is the top of the new range, so it lands on step 136. Worked out with the old range it
    // would have been 22 / 0.25 = 88.
    EXPECT_EQ (stateOf ("Mic Capture Volume", 1), 136);

    // The write is heard too; the log must outlive that call.
    EXPECT_TRUE (log.waitForCalls (2));
}

TEST_F (AlsaAudioObjectsTest, AListenerHearsOnlyTheAddressesItRegisteredFor)
{
    ASSERT_FALSE (devices (*audio).empty());
    ListenerLog log;
    // Any scope but a single selector, so mutes of both directions match and volumes don't.
    ASSERT_EQ (audio->addPropertyListener (card, { kAudioDevicePropertyMute, kAudioObjectPropertyScopeWildcard, 0 }, ListenerLog::listener, &log), kAudioHardwareNoError);

    // The volume changes first, so a call wrongly made for it would already be in the log, or come
    // ahead of the one for the switch.
    ASSERT_EQ (testbed.amixer ({ "cset", "name=Mic Capture Volume", "1,1" }), 0);
    ASSERT_EQ (testbed.amixer ({ "cset", "name=Mic Capture Switch", "off" }), 0);
    ASSERT_TRUE (log.waitForCalls (1));

    const auto calls = log.all();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (selectorsOf (calls[0]), std::vector<uint32_t> { kAudioDevicePropertyMute });
    EXPECT_EQ (calls[0].addresses[0].mScope, in);
}

TEST_F (AlsaAudioObjectsTest, TheDeviceListenerRaisesPropertyChangedFromTheServiceThread)
{
    const DeviceStateReset reset;
    AlsaOnlyBackend backend;
    const ScopedPlatform installed (backend);

    struct Sink
    {
        // Notes for each event whether it came on the message thread. The lock is needed because
        // the service's thread adds events while the test reads them.
        static void callback (void* owner, void*, VELT_CallbackEvent event)
        {
            auto& self = *static_cast<Sink*> (owner);
            const std::scoped_lock lock (self.mutex);
            self.events.emplace_back (event, onMessageThread());
        }

        std::mutex mutex;
        std::vector<std::pair<VELT_CallbackEvent, bool>> events;
    } sink;

    // Callback and owner are set before the device code finds the card and starts listening, so
    // that no event comes before there is a sink for it.
    mydeviceStruct.callback = Sink::callback;
    mydeviceStruct.owner = &sink;
    CreateInputDeviceArray (BuildConstants::productName, BuildConstants::manufacturerName, &mydeviceStruct);
    ASSERT_EQ (gInAudioObjectID.load(), card);

    ASSERT_EQ (testbed.amixer ({ "cset", "name=Mic Playback Switch", "on" }), 0);
    ASSERT_TRUE (waitUntil ([&] { const std::scoped_lock lock (sink.mutex); return ! sink.events.empty(); }, 5000));

    // The sink is declared after the backend and so is destroyed before it. The pointer is
    // therefore dropped here and not left to DeviceStateReset, which runs after both.
    mydeviceStruct.owner = nullptr;
    const std::scoped_lock lock (sink.mutex);
    EXPECT_EQ (sink.events.front().first, DevicePropertyChanged);
    // The event comes straight from the service's thread. Nothing passes it on to the message
    // thread, so an owner has to do that itself before it touches anything bound to that thread.
    EXPECT_FALSE (sink.events.front().second);
}

TEST_F (AlsaAudioObjectsTest, ARemovedCardLeavesTheListAndTakesItsListenersWithIt)
{
    ASSERT_EQ (devices (*audio).size(), 1u);
    ListenerLog log;
    // Listens to everything, so that if this registration outlived the card, any later change
    // would show up in the log.
    ASSERT_EQ (audio->addPropertyListener (card, { kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard },
                                          ListenerLog::listener, &log), kAudioHardwareNoError);

    testbed.unplug();

    EXPECT_TRUE (devices (*audio).empty());
    uint32_t value = 0;
    // Once the card has gone its ID is a bad object, for reads and for new listeners alike, which
    // is a different error from an unknown property on a live card.
    EXPECT_EQ (read (*audio, { kAudioDevicePropertyMute, in, 0 }, value), kAudioHardwareBadObjectError);
    EXPECT_EQ (audio->addPropertyListener (card, { kAudioDevicePropertyMute, in, 0 }, ListenerLog::listener, &log), kAudioHardwareBadObjectError);

    testbed.plug();
    // The card gets the same ID when it comes back. An ID alone therefore doesn't show that the
    // card was away, and listeners have to be registered again.
    EXPECT_EQ (devices (*audio), std::vector<AudioObjectID> { card });
    // Changed while no listener should be left. Had the old one survived, this would be logged as
    // a mute ahead of the play-through change below.
    ASSERT_EQ (testbed.amixer ({ "cset", "name=Mic Capture Switch", "off" }), 0);
    ASSERT_EQ (audio->addPropertyListener (card, { kAudioDevicePropertyPlayThru, in, 0 }, ListenerLog::listener, &log), kAudioHardwareNoError);
    ASSERT_EQ (testbed.amixer ({ "cset", "name=Mic Playback Switch", "on" }), 0);
    ASSERT_TRUE (log.waitForCalls (1));
    EXPECT_EQ (selectorsOf (log.all().front()), std::vector<uint32_t> { kAudioDevicePropertyPlayThru });
}

namespace
{
    // Lists the rates each direction supports but has no momentary frequency, so a card in this
    // state gives no rate of its own.
    const std::string stoppedStreams =
        "Velt Audio Kestrola at usb-0000:00:14.0-1, full speed : USB Audio\n\n"
        "Playback:\n  Status: Stop\n  Interface 1\n    Altset 1\n    Rates: 44100, 48000\n\n"
        "Capture:\n  Status: Stop\n  Interface 2\n    Altset 1\n    Rates: 44100, 48000\n";

    // Builds a stream status with either direction running or stopped: nullptr means stopped and
    // leaves out the frequency line. The frequency is passed as the whole text after the equals
    // sign, including the part in brackets.
    std::string streaming (const char* playbackFrequency, const char* captureFrequency)
    {
        const auto section = [] (const char* name, const char* frequency)
        {
            return std::string (name) + ":\n"
                 + (frequency == nullptr ? std::string ("  Status: Stop\n")
                                         : std::string ("  Status: Running\n    Interface = 1\n    Altset = 1\n    Momentary freq = ") + frequency + "\n")
                 + "  Interface 1\n    Altset 1\n    Rates: 44100, 48000\n\n";
        };

        return "Velt Audio Kestrola at usb-0000:00:14.0-1, full speed : USB Audio\n\n"
             + section ("Playback", playbackFrequency) + section ("Capture", captureFrequency);
    }

    // The nominal rate in a scope, or nullopt for any error. Tests that care which error came back
    // call read or write themselves.
    std::optional<double> rateOf (AudioObjects& audio, uint32_t scope)
    {
        double hz = 0.0;
        return read (audio, { kAudioDevicePropertyNominalSampleRate, scope, 0 }, hz) == kAudioHardwareNoError ? std::optional (hz) : std::nullopt;
    }
}

TEST_F (AlsaAudioObjectsTest, TheRateIsThatOfTheRunningStreamInTheScopesDirection)
{
    constexpr uint32_t wildcard = kAudioObjectPropertyScopeWildcard;

    testbed.setStreamStatus (streaming ("44100 Hz (0x2c.199a)", nullptr));
    // With only playback running, the wildcard scope takes the one rate there is, while the input
    // scope doesn't borrow it.
    EXPECT_EQ (rateOf (*audio, wildcard), 44100.0);
    EXPECT_EQ (rateOf (*audio, out), 44100.0);
    EXPECT_EQ (rateOf (*audio, in), std::nullopt);   // capture is not streaming and no sound server answers

    testbed.setStreamStatus (streaming ("44100 Hz (0x2c.199a)", "47996 Hz (0x2f.ffbf)"));
    // The momentary frequency is measured and drifts a little: 47996 Hz is reported as the nominal
    // 48000.
    EXPECT_EQ (rateOf (*audio, in), 48000.0);
    // With the two directions at different rates, the global scope gives the recording's 48000 and
    // not playback's 44100.
    EXPECT_EQ (rateOf (*audio, kAudioObjectPropertyScopeGlobal), 48000.0);

    AudioStreamBasicDescription format {};
    EXPECT_EQ (read (*audio, { kAudioStreamPropertyPhysicalFormat, out, 0 }, format), kAudioHardwareNoError);
    // The physical format follows its scope too, so output gives playback's 44100 while capture
    // runs at 48000.
    EXPECT_EQ (format.mSampleRate, 44100.0);
    EXPECT_EQ (format.mFormatID, kAudioFormatLinearPCM);
    EXPECT_EQ (format.mChannelsPerFrame, 2u);
    EXPECT_EQ (format.mBitsPerChannel, 16u);
}

TEST_F (AlsaAudioObjectsTest, WithoutASoundServerAnIdleRateIsUnknownAndCannotBeSet)
{
    testbed.setStreamStatus (stoppedStreams);
    EXPECT_EQ (rateOf (*audio, kAudioObjectPropertyScopeWildcard), std::nullopt);
    // With no server to ask, the service refuses instead of taking the rate and dropping it.
    EXPECT_EQ (write (*audio, { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeWildcard, 0 }, 44100.0), kAudioHardwareUnsupportedOperationError);

    const DeviceStateReset reset;
    AlsaOnlyBackend backend;
    const ScopedPlatform installed (backend);
    // Set by hand in place of the search in CreateInputDeviceArray, which gives both the card's
    // ID.
    gInAudioObjectID = card;
    gOutAudioObjectID = card;
    EXPECT_FALSE (hw_setSampleRate (44100.0));
}

TEST_F (AlsaAudioObjectsWithPipeWireTest, WithPipeWireAnIdleDeviceRunsAtTheServersRateAndARateIsAskedOfTheServer)
{
    ASSERT_TRUE (server.isRunning());
    testbed.setStreamStatus (stoppedStreams);
    const DeviceStateReset reset;
    AlsaOnlyBackend backend { juce::String() };
    auto& withServer = backend.audio;

    // An idle card has no rate of its own, so the graph's is reported. If the setting were
    // missing, \"0\" keeps stod from throwing and the comparison fails instead.
    EXPECT_EQ (rateOf (withServer, kAudioObjectPropertyScopeWildcard), std::stod (server.setting ("clock.rate").value_or ("0")));

    EXPECT_EQ (write (withServer, { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeWildcard, 0 }, 44100.0), kAudioHardwareNoError);
    // Setting the card's rate forces the rate of the server's whole graph, so it isn't confined to
    // this card. The read that follows gives the forced rate, not clock.rate.
    EXPECT_EQ (server.setting ("clock.force-rate"), "44100");
    EXPECT_EQ (rateOf (withServer, in), 44100.0);

    // 32000 Hz comes as a physical format; it goes to the server the same way.
    const auto format = linearPcmStereo16 (32000.0);
    EXPECT_EQ (withServer.setPropertyData (card, { kAudioStreamPropertyPhysicalFormat, kAudioObjectPropertyScopeWildcard, 0 }, sizeof (format), &format), kAudioHardwareNoError);
    EXPECT_EQ (server.setting ("clock.force-rate"), "32000");

    // The device code's setter over the real service: both sides agree on the rate asked for.
    // The graph's own rate needs no force: asking for it takes ours away.
    {
        const ScopedPlatform installed (backend);
        gInAudioObjectID = card;
        gOutAudioObjectID = card;
        // Checked first because the rest depends on it: 48000 takes the force away only when it is
        // the graph's own rate.
        ASSERT_EQ (server.setting ("clock.rate"), "48000");
        EXPECT_TRUE (hw_setSampleRate (48000.0));
        // A missing setting and 0 both count as not forced. Before the call it was 32000, so the
        // setter did clear it.
        EXPECT_EQ (server.setting ("clock.force-rate").value_or ("0"), "0");
        EXPECT_EQ (rateOf (withServer, in), 48000.0);
    }

    server.stop();
    // Losing the server later gives the same error as never having had one.
    EXPECT_EQ (write (withServer, { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeWildcard, 0 }, 44100.0), kAudioHardwareUnsupportedOperationError);
}

TEST_F (AlsaAudioObjectsWithPipeWireTest, ARateChangedOnTheServerIsHeardAsTheCardsNominalRate)
{
    ASSERT_TRUE (server.isRunning());
    testbed.setStreamStatus (stoppedStreams);
    ListenerLog log;
    AlsaAudioObjects withServer (juce::File ("/proc/asound"), {});
    ASSERT_FALSE (devices (withServer).empty());
    ASSERT_EQ (withServer.addPropertyListener (card, { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard },
                                               ListenerLog::listener, &log), kAudioHardwareNoError);
    // The rate before anything is forced, which the change to 44100 below has to differ from in
    // order to be heard.
    ASSERT_EQ (rateOf (withServer, in), 48000.0);

    // Another program forces the graph's rate, then lets go of it.
    ASSERT_TRUE (server.set ("clock.force-rate", "44100"));
    ASSERT_TRUE (log.waitForCalls (1));
    EXPECT_NE (log.all().front().thread, std::this_thread::get_id());
    EXPECT_EQ (selectorsOf (log.all().front()), std::vector<uint32_t> { kAudioDevicePropertyNominalSampleRate });
    EXPECT_EQ (rateOf (withServer, in), 44100.0);

    // Taken before the change, since more than one call may have come by now and waiting for a
    // fixed number could succeed too early.
    const auto heard = log.all().size();
    ASSERT_TRUE (server.set ("clock.force-rate", "0"));
    ASSERT_TRUE (log.waitForCalls (heard + 1));
    // Letting go of the force brings back the graph's own 48000.
    EXPECT_EQ (rateOf (withServer, out), 48000.0);

    // The server goes: the rate is no longer known, and that is heard too.
    const auto beforeStop = log.all().size();
    server.stop();
    ASSERT_TRUE (log.waitForCalls (beforeStop + 1));
    double hz = 0.0;
    // Uses read instead of rateOf, because the kind of error matters here: the rate can't be had
    // without the server.
    EXPECT_EQ (read (withServer, { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeWildcard, 0 }, hz), kAudioHardwareUnsupportedOperationError);
}

TEST_F (AlsaAudioObjectsWithPipeWireTest, AStreamOpenedElsewhereIsHeardThroughTheServersNodeForTheCard)
{
    ASSERT_TRUE (server.isRunning());
    testbed.setStreamStatus (stoppedStreams);
    ListenerLog log;
    AlsaAudioObjects withServer (juce::File ("/proc/asound"), {});
    ASSERT_FALSE (devices (withServer).empty());
    ASSERT_EQ (withServer.addPropertyListener (card, { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard },
                                               ListenerLog::listener, &log), kAudioHardwareNoError);
    ASSERT_EQ (rateOf (withServer, in), 48000.0);

    // A recording at 44.1 kHz opens elsewhere: the kernel's file says so, the server's node for
    // the card appears, and only the latter is heard.
    testbed.setStreamStatus (streaming (nullptr, "44100 Hz (0x2c.199a)"));
    // Made after the status text has changed, so that a listener told of the node already finds
    // the new rate there. It is held by pointer so that the test can take it away later.
    auto node = std::make_unique<PipeWireDeviceNode> (0, 44100);
    ASSERT_TRUE (node->isMade());
    ASSERT_TRUE (log.waitForCalls (1));
    EXPECT_EQ (selectorsOf (log.all().front()), std::vector<uint32_t> { kAudioDevicePropertyNominalSampleRate });
    // The server's graph runs at 48000, so 44100 can only be the recording's rate.
    EXPECT_EQ (rateOf (withServer, in), 44100.0);

    // While it runs, the node is set up again for another rate.
    testbed.setStreamStatus (streaming (nullptr, "47996 Hz (0x2f.ffbf)"));
    auto heard = log.all().size();
    ASSERT_TRUE (node->changeRate (48000));
    ASSERT_TRUE (log.waitForCalls (heard + 1));
    EXPECT_EQ (rateOf (withServer, in), 48000.0);

    // The recording ends and the node goes, while another card's node stays.
    testbed.setStreamStatus (stoppedStreams);
    // A node for card 7 at a rate used nowhere else in the test. If the service mixed up the
    // cards, 96000 could turn up as this card's rate.
    PipeWireDeviceNode otherCard (7, 96000);
    ASSERT_TRUE (otherCard.isMade());
    heard = log.all().size();
    node.reset();
    ASSERT_TRUE (log.waitForCalls (heard + 1));
    // With the stream stopped and the card's node gone, the rate falls back to the server's 48000.
    EXPECT_EQ (rateOf (withServer, in), 48000.0);
}

TEST_F (AlsaAudioObjectsTest, TheServiceCanGoWhileAListenerWaitsForTheMessageThread)
{
    // The panel's listener takes the message thread's lock; the service goes on the message thread.
    struct Waiter
    {
        // Runs on the service's thread and blocks until the message thread lets it have the lock.
        // entered is set before that, so the test can tell when the listener has got this far.
        static OSStatus listener (AudioObjectID, uint32_t, const AudioObjectPropertyAddress*, void* self)
        {
            auto& waiter = *static_cast<Waiter*> (self);
            waiter.entered = true;
            const juce::MessageManagerLock lock;
            waiter.locked = lock.lockWasGained();
            return kAudioHardwareNoError;
        }

        std::atomic<bool> entered { false };
        std::atomic<bool> locked { false };
    } waiter;

    ASSERT_EQ (audio->addPropertyListener (card, { kAudioDevicePropertyMute, in, 0 }, Waiter::listener, &waiter), kAudioHardwareNoError);
    ASSERT_EQ (testbed.amixer ({ "cset", "name=Mic Capture Switch", "off" }), 0);

    // Without handling messages, so that the listener is surely stuck waiting when the service goes.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // Yields instead of running the dispatch loop, which could give the listener its lock too
    // soon. The deadline keeps the test from hanging if the listener is never called.
    while (! waiter.entered && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();

    ASSERT_TRUE (waiter.entered);
    // Destroys the service on the message thread, the very thread the listener is waiting for. If
    // the destructor just waited for its own thread to end, neither could go on.
    audio.reset();
    // Already true when reset() returns, so the service let the waiting listener get its lock and
    // finish before it went.
    EXPECT_TRUE (waiter.locked);
}

TEST_F (AlsaAudioObjectsTest, ARecordingAloneGivesTheWholeMicrophoneItsRateAsTheRealDriverWritesIt)
{
    // The driver's own stream file of a high-speed device recording at 44100 Hz, its playback
    // idle (measured on Debian 12's kernel): the rate of the microphone as a whole is the
    // recording's, read from either side.
    testbed.setStreamStatus ("Velt Audio Kestrola at usb-vhci_hcd.0-1, high speed : USB Audio\n\n"
                             "Playback:\n  Status: Stop\n  Interface 1\n    Altset 1\n    Format: S16_LE\n    Channels: 2\n"
                             "    Endpoint: 0x01 (1 OUT) (ADAPTIVE)\n    Rates: 44100, 48000\n    Data packet interval: 1000 us\n"
                             "    Bits: 16\n    Channel map: FL FR\n\n"
                             "Capture:\n  Status: Running\n    Interface = 2\n    Altset = 1\n    Packet Size = 200\n"
                             "    Momentary freq = 44100 Hz (0x5.8333)\n  Interface 2\n    Altset 1\n    Format: S16_LE\n"
                             "    Channels: 2\n    Endpoint: 0x82 (2 IN) (ASYNC)\n    Rates: 44100, 48000\n"
                             "    Data packet interval: 1000 us\n    Bits: 16\n    Channel map: FL FR\n");
    // Playback is stopped, so the wildcard scope has to pass over it and take the recording's
    // rate, the reverse of the earlier test where only playback ran.
    EXPECT_EQ (rateOf (*audio, kAudioObjectPropertyScopeWildcard), 44100.0);

    const DeviceStateReset reset;
    AlsaOnlyBackend backend;
    const ScopedPlatform installed (backend);
    gInAudioObjectID = card;
    gOutAudioObjectID = card;
    // The same rate as the device code sees it, through the installed platform and with the card
    // as both input and output.
    EXPECT_EQ (readMicrophoneSnapshot().rate, 44100.0);
}
