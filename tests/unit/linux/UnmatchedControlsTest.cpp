// A microphone whose card opens but whose controls could not be told apart, on the Linux backend
// as the panel uses it: the device code hears why nothing is shown whenever that changes, the
// card is never offered to the lookup, and a microphone whose controls match is shown beside it
// as ever.
#include "unit/linux/LinuxTestSupport.h"
#include "unit/linux/LinuxServices.h"

#include "device/DeviceLookup.h"
#include "device/MicrophoneState.h"
#include "device/Microphones.h"
#include "device/RegisterDeviceCallBacks.h"
#include "device/UsbControlChannel.h"

#include <functional>
#include <optional>

namespace
{
    const std::string matchedSerial = "KT2404000002";

    /** The first microphone's terminals carry the maker's own strings, on a kernel without the
        driver's usbmixer list and for a user who may not read the descriptors: names alone settle
        its roles, and they find its input only. */
    KestrolaTestbed::Options unmatchedMicrophone()
    {
        auto options = kestrolaIdentity();
        options.naming = KestrolaNaming::capsuleAndPhones;
        options.driverMixerList = false;
        options.readableDescriptors = false;
        return options;
    }

    AudioObjectID cardObject (int microphone)
    {
        return AlsaAudioObjects::firstCardObject + (AudioObjectID) microphone;
    }

    /** The events the panel hears, with the status it would write each time it is told that
        what the system sees changed. All of them come on the message thread but property
        changes, which are not looked at here. */
    struct StatusLog
    {
        static void callback (void* owner, void*, VELT_CallbackEvent event)
        {
            auto& log = *static_cast<StatusLog*> (owner);

            if (event == DeviceReady)
                ++log.ready;

            if (event == MicrophonesChanged)
                log.told.push_back (microphoneStatus());
        }

        int ready = 0;
        std::vector<MicrophoneStatus> told;
    };

    class UnmatchedControlsTest : public EmulatedKestrolaTest
    {
    protected:
        UnmatchedControlsTest() : EmulatedKestrolaTest (unmatchedMicrophone()) {}

        void SetUp() override
        {
            EmulatedKestrolaTest::SetUp();
            // Another microphone of other firmware, whose terminals have no strings: the driver's
            // usual names give every role without the list or the descriptors.
            matched = testbed.addMicrophone (matchedSerial, KestrolaNaming::plain);

            services.emplace();
            installed.emplace (*services);
            // The card's missing parts are said on standard error; the test's own failures go to
            // standard output, which is left alone.
            quietErrors.emplace (STDERR_FILENO);
            registerDeviceCallBacks (&log, StatusLog::callback);
        }

        void TearDown() override
        {
            clearDeviceCallbackOwner();
            resetMicrophones();
            hw_closeUsbChannel();
            gInAudioObjectID = 0;
            gOutAudioObjectID = 0;
            installed.reset();
            services.reset();
        }

        /** The cards the audio service offers to the lookup. */
        std::vector<AudioObjectID> offeredCards()
        {
            const AudioObjectPropertyAddress devices { kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMaster };
            std::vector<AudioObjectID> cards (8);
            auto size = (uint32_t) (cards.size() * sizeof (AudioObjectID));
            EXPECT_EQ (Platform::audioObjects().getPropertyData (kAudioObjectSystemObject, devices, size, cards.data()), kAudioHardwareNoError);
            cards.resize (size / sizeof (AudioObjectID));
            return cards;
        }

        int matched = 1;
        StatusLog log;
        std::optional<LinuxServices> services;
        std::optional<ScopedPlatform> installed;
        std::optional<OutputCapture> quietErrors;
    };
}

TEST_F (UnmatchedControlsTest, ThePanelIsToldWhyItShowsNothingAndShowsAMicrophoneWhoseControlsMatch)
{
    struct Step
    {
        const char* what;
        std::function<void()> act;
        MicrophoneStatus status;
        AudioObjectID shown;                 ///< 0: none
        std::vector<AudioObjectID> offered;  ///< the cards the lookup may take
    };

    // Each status differs from the one before it, so that the last one told is this step's only
    // once this step's change was told.
    const Step steps[] {
        { "its card opens, its controls not matched", [&] { testbed.plug (0); },         MicrophoneStatus::controlsNotMatched, 0, {} },
        { "unplugged",                               [&] { testbed.unplug (0); },        MicrophoneStatus::notConnected, 0, {} },
        { "plugged in again",                        [&] { testbed.plug (0); },          MicrophoneStatus::controlsNotMatched, 0, {} },
        { "one whose controls match, beside it",     [&] { testbed.plug (matched); },    MicrophoneStatus::ready, cardObject (matched), { cardObject (matched) } },
        { "that one unplugged",                      [&] { testbed.unplug (matched); },  MicrophoneStatus::controlsNotMatched, 0, {} },
        { "the other one unplugged too",             [&] { testbed.unplug (0); },        MicrophoneStatus::notConnected, 0, {} },
    };

    ASSERT_TRUE (runPostedMessages());

    for (const auto& step : steps)
    {
        const auto readyBefore = log.ready;
        step.act();

        EXPECT_TRUE (waitUntil ([&] { return ! log.told.empty() && log.told.back() == step.status; }, 8000))
            << step.what << ": told " << (log.told.empty() ? -1 : (int) log.told.back());

        if (step.shown != 0)
        {
            EXPECT_TRUE (waitUntil ([&] { return log.ready > readyBefore; }, 8000)) << step.what << ": nothing was shown";
        }

        ASSERT_TRUE (runPostedMessages());
        EXPECT_EQ (gInAudioObjectID.load(), step.shown) << step.what;
        EXPECT_EQ (gOutAudioObjectID.load(), step.shown) << step.what;
        EXPECT_EQ (offeredCards(), step.offered) << step.what;
        EXPECT_EQ (microphoneStatus(), step.status) << step.what;
    }

    EXPECT_EQ (log.ready, 1) << "a microphone was shown whose controls are not matched";
}
