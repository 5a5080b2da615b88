// Several microphones of one kind on the Linux backend: every service names each one by the same
// identity, and the device code follows the one shown over udev, ALSA and libusb while the others
// come, go and change.
#include "unit/linux/LinuxTestSupport.h"
#include "unit/linux/LinuxServices.h"

#include "device/DeviceControls.h"
#include "device/DeviceLookup.h"
#include "device/Microphones.h"
#include "device/RegisterDeviceCallBacks.h"
#include "device/UsbControlChannel.h"
#include "platform/linux/AlsaAudioObjects.h"
#include "platform/linux/UdevPresence.h"
#include "platform/linux/usb/LibusbUsbBus.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace
{
    // identityCases builds its strings from these two during start-up, so they must stay above it.
    const std::string firstSerial = "KT2404000001";
    const std::string secondSerial = "KT2404000002";

    // Relies on card numbers following the microphone index, which the tests ensure by first
    // plugging in by index: microphone 1 is firstCardObject + 1.
    AudioObjectID cardObject (int microphone)
    {
        return AlsaAudioObjects::firstCardObject + (AudioObjectID) microphone;
    }

    // Sorts a copy, for comparing reports whose order the tests do not fix.
    std::vector<std::string> sorted (std::vector<std::string> values)
    {
        std::sort (values.begin(), values.end());
        return values;
    }

    //==============================================================================
    /** Serial numbers of the microphones attached, and the identities every service must give them. */
    struct IdentityCase
    {
        const char* name;
        // One entry per microphone, by index; an empty string is a microphone without a serial
        // number.
        std::vector<std::string> serials;
        // Parallel to serials: entry m is what microphone m must be called.
        std::vector<std::string> identities;

        // GoogleTest finds this by argument-dependent lookup and prints the case's name in place
        // of its raw bytes.
        friend void PrintTo (const IdentityCase& c, std::ostream* out)   { *out << c.name; }
    };

    // A serial number serves as identity only when it is present and no other attached microphone
    // shares it; otherwise the USB port does. Two microphones with "0000000000" thus become
    // port:1-1 and port:1-2, while in a mixed pair the one with its own serial keeps it.
    const IdentityCase identityCases[] {
        { "EachItsOwnSerial", { firstSerial, secondSerial }, { "serial:" + firstSerial, "serial:" + secondSerial } },
        { "OneWithoutASerial", { firstSerial, "" }, { "serial:" + firstSerial, "port:1-2" } },
        { "NeitherWithASerial", { "", "" }, { "port:1-1", "port:1-2" } },
        { "BothWithTheSameSerial", { "0000000000", "0000000000" }, { "port:1-1", "port:1-2" } },
        { "OneAlone", { firstSerial }, { "serial:" + firstSerial } },
    };

    /** Presence reports, which come on the message thread. */
    struct PresenceLog
    {
        // self is the log given at registration, so that log must outlive the registration.
        static void matching (void* self, IOReturn, void*, const juce::NamedValueSet& p)   { static_cast<PresenceLog*> (self)->arrivals.push_back (p); }
        static void removal (void* self, IOReturn, void*, const juce::NamedValueSet& p)    { static_cast<PresenceLog*> (self)->removals.push_back (p); }

        std::vector<juce::NamedValueSet> arrivals, removals;
    };

    class MicrophoneIdentities : public testing::TestWithParam<IdentityCase>
    {
    protected:
        MicrophoneIdentities() : testbed (KESTROLA_ALSA_PLUGIN, optionsFor (GetParam())) {}

        // Gives the testbed its first microphone only; the test body adds the others. It is static
        // because it runs before the testbed member is constructed.
        static KestrolaTestbed::Options optionsFor (const IdentityCase& c)
        {
            auto options = kestrolaIdentity();
            options.serial = c.serials.front();
            return options;
        }

        KestrolaTestbed testbed;
    };
}

TEST_P (MicrophoneIdentities, TheCardTheUsbDeviceAndThePresenceOfAMicrophoneCarryOneIdentity)
{
    ASSERT_TRUE (KestrolaTestbed::isPreloaded()) << "the Linux backend tests run under umockdev-wrapper";
    const auto& expected = GetParam();

    for (size_t m = 1; m < expected.serials.size(); ++m)
        testbed.addMicrophone (expected.serials[m]);

    // Plugged in by index, so that card m belongs to microphone m below.
    for (size_t m = 0; m < expected.serials.size(); ++m)
        testbed.plug ((int) m);

    // Each card is its own microphone's.
    AlsaAudioObjects audio { juce::File ("/proc/asound"), "kestrola-no-sound-server" };

    for (size_t m = 0; m < expected.serials.size(); ++m)
    {
        for (const auto scope : { kAudioObjectPropertyScopeInput, kAudioObjectPropertyScopeOutput })
        {
            juce::String identity;
            EXPECT_EQ (audio.getStringPropertyData (cardObject ((int) m), { kAudioDevicePropertyMicrophoneIdentity, scope, kAudioObjectPropertyElementMaster }, identity),
                       kAudioHardwareNoError);
            EXPECT_EQ (identity.toStdString(), expected.identities[m]) << "card " << m;
        }
    }

    // Presence tells each arrival with its serial number and identity.
    PresenceLog log;
    // Declared after the log it reports to, and therefore destroyed before it.
    UdevPresence presence;
    presence.registerDeviceCallbacks (BuildConstants::usbVendorId, BuildConstants::usbProductId, PresenceLog::matching, PresenceLog::removal, &log);
    // The microphones were plugged in before the registration, so this also needs presence to
    // report devices that are already there.
    ASSERT_TRUE (waitUntil ([&] { return log.arrivals.size() == expected.serials.size(); }, 8000));
    std::vector<std::string> arrivedIdentities, arrivedSerials;

    for (const auto& arrival : log.arrivals)
    {
        arrivedIdentities.push_back (arrival["Identity"].toString().toStdString());
        arrivedSerials.push_back (arrival["SerialNumber"].toString().toStdString());
    }

    EXPECT_EQ (sorted (arrivedIdentities), sorted (expected.identities));
    EXPECT_EQ (sorted (arrivedSerials), sorted (expected.serials));

    // The USB bus hands out each device with the same identity.
    LibusbUsbBus bus;
    // The devices already attached come from the returned iterator, so the callback has nothing to
    // do.
    auto attached = bus.addMatchingNotification (UsbNotification::firstMatch, BuildConstants::usbVendorId, BuildConstants::usbProductId,
                                                 [] (void*, UsbIterator&) {}, nullptr);
    std::vector<std::string> usbIdentities;

    // A null service ends the loop, and each service is released once its identity has been read.
    while (const auto service = attached->next())
    {
        usbIdentities.push_back (bus.getServiceIdentity (service));
        bus.releaseService (service);
    }

    EXPECT_EQ (sorted (usbIdentities), sorted (expected.identities));

    // The last one's removal names it, though its serial number left sysfs with it.
    const auto last = (int) expected.serials.size() - 1;
    testbed.unplug (last);
    ASSERT_TRUE (waitUntil ([&] { return log.removals.size() == 1; }, 8000));
    // With two equal serials this is still port:1-2, the identity the microphone arrived with.
    EXPECT_EQ (log.removals[0]["Identity"].toString().toStdString(), expected.identities[(size_t) last]);
}

INSTANTIATE_TEST_SUITE_P (Serials, MicrophoneIdentities, testing::ValuesIn (identityCases),
                          [] (const testing::TestParamInfo<IdentityCase>& param) { return std::string (param.param.name); });

//==============================================================================
namespace
{
    /** The device events, which come on the message thread and (property changes) on the audio service's. */
    struct EventLog
    {
        // Can run on more than one thread, hence the lock around the push; owner is the log passed
        // to registerDeviceCallBacks.
        static void callback (void* owner, void*, VELT_CallbackEvent event)
        {
            auto& log = *static_cast<EventLog*> (owner);
            const std::scoped_lock guard (log.lock);
            log.events.push_back (event);
        }

        // Takes the same lock as the callback, so a test can poll it while events still arrive.
        size_t count (VELT_CallbackEvent event)
        {
            const std::scoped_lock guard (lock);
            return (size_t) std::count (events.begin(), events.end(), event);
        }

        std::mutex lock;
        std::vector<VELT_CallbackEvent> events;
    };

    /** Two microphones of one kind plugged in, the device code over the Linux services. */
    class TwoLinuxMicrophones : public EmulatedKestrolaTest
    {
    protected:
        // Microphone 0 is plugged in first and is the one shown at the start. The services exist
        // before they are installed, and both before the callbacks are registered, since the
        // device code works over them from then on.
        void SetUp() override
        {
            EmulatedKestrolaTest::SetUp();
            second = testbed.addMicrophone (secondSerial);
            testbed.plug (0);
            testbed.plug (second);

            services.emplace();
            installed.emplace (*services);
            quiet.emplace (STDOUT_FILENO);
            registerDeviceCallBacks (&log, EventLog::callback);

            ASSERT_TRUE (waitUntil ([this] { return log.count (DeviceReady) == 1 && attachedMicrophones().size() == 2; }, 8000));
            // The USB device is awaited separately, because DeviceReady alone does not show that
            // the control channel can be used.
            ASSERT_TRUE (waitUntil ([] { return gUSBdevice != nullptr; }, 8000)) << "the shown microphone's USB device was not taken";
        }

        // The device code keeps state in globals that outlive the fixture, so it is put back for
        // the next test. The callback owner is cleared before the log is destroyed, the USB
        // channel closes while the services still exist, and the platform is uninstalled before
        // the services it was given.
        void TearDown() override
        {
            setPreferredMicrophone ({});
            clearDeviceCallbackOwner();
            resetMicrophones();
            hw_closeUsbChannel();
            gInAudioObjectID = 0;
            gOutAudioObjectID = 0;
            installed.reset();
            services.reset();
        }

        // Needs both sides to match, so a half-finished switch from one card to the other does not
        // count.
        bool shows (int microphone)
        {
            return gInAudioObjectID == cardObject (microphone) && gOutAudioObjectID == cardObject (microphone);
        }

        /** Chooses a microphone as the Config menu does, and waits for it to be ready. */
        void choose (const std::string& serial)
        {
            // Counted before the choice, because earlier DeviceReady events stay in the log and
            // would end the wait at once.
            const auto readyBefore = log.count (DeviceReady);
            chooseMicrophone ("serial:" + juce::String (serial), &mydeviceStruct);
            ASSERT_TRUE (waitUntil ([&] { return log.count (DeviceReady) > readyBefore; }, 8000));
        }

        /** The value the plugin stores for one channel of a control of a microphone's card. */
        long control (int microphone, const std::string& name, size_t channel = 0)
        {
            // A missing control or channel gives -1, which no test here expects, so a wrong name
            // fails the comparison instead of throwing.
            const auto state = testbed.readState (microphone);
            const auto found = state.find (name);
            return found != state.end() && channel < found->second.size() ? found->second[channel] : -1;
        }

        int second = 1;
        EventLog log;
        std::optional<LinuxServices> services;
        std::optional<ScopedPlatform> installed;
        std::optional<OutputCapture> quiet;
    };
}

TEST_F (TwoLinuxMicrophones, EveryWriteAfterChoosingTheSecondReachesTheSecondsCardOnly)
{
    EXPECT_TRUE (shows (0)) << "the first found is shown";

    choose (secondSerial);
    ASSERT_TRUE (shows (second));
    ASSERT_TRUE (waitUntil ([] { return gUSBdevice != nullptr; }, 8000));
    // Taken after the switch, so the comparison at the end covers the writes below and nothing
    // earlier.
    const auto firstBefore = testbed.readState (0);

    DeviceControls::setVolumeDb (DeviceControls::Side::input, 1, 20.0f);
    DeviceControls::setMuted (DeviceControls::Side::output, true);
    DeviceControls::setPlayThrough (true);
    EXPECT_EQ (sendMonitoringVolume (1, 2816), kIOReturnSuccess);
    EXPECT_EQ (sendMonitoringVolume (2, 2816), kIOReturnSuccess);

    EXPECT_EQ (control (second, "Mic Capture Volume"), 80) << "20 dB in 0.25 dB steps";
    EXPECT_EQ (control (second, "PCM Playback Switch"), 0);
    EXPECT_EQ (control (second, "Mic Playback Switch"), 1);
    // 11 dB of the device's 1/256 dB, which the driver's control counts in quarters.
    EXPECT_EQ (control (second, "Mic Playback Volume", 0), 44) << "the knob's level reaches the shown card's unit 13";
    EXPECT_EQ (control (second, "Mic Playback Volume", 1), 44);
    EXPECT_EQ (testbed.readState (0), firstBefore) << "the first card was written";
}

TEST_F (TwoLinuxMicrophones, TheOtherComingAndGoingLeavesTheShownOneAndItsChannelAlone)
{
    choose (secondSerial);
    ASSERT_TRUE (waitUntil ([] { return gUSBdevice != nullptr; }, 8000));
    const auto firstBefore = testbed.readState (0);

    // Unplugged and plugged back, the other one only changes the list.
    testbed.unplug (0);
    ASSERT_TRUE (waitUntil ([this] { return log.count (MicrophonesChanged) >= 1 && attachedMicrophones().size() == 1; }, 8000));
    // Delivers what is still queued, so that a late event which moved the panel would show in the
    // checks below.
    ASSERT_TRUE (runPostedMessages());
    EXPECT_TRUE (shows (second));
    EXPECT_EQ (log.count (DeviceRemoved), 1u) << "only the switch to the second blanked the panel";
    ASSERT_NE (gUSBdevice, nullptr) << "the other one's removal closed the shown one's channel";
    // 1408 / 256 is 5.5 dB, stored in quarters as 5.5 * 4 = 22.
    EXPECT_EQ (sendMonitoringVolume (1, 1408), kIOReturnSuccess);
    EXPECT_EQ (control (second, "Mic Playback Volume", 0), 22);

    testbed.plug (0);
    ASSERT_TRUE (waitUntil ([this] { return attachedMicrophones().size() == 2; }, 8000));
    ASSERT_TRUE (runPostedMessages());
    EXPECT_TRUE (shows (second)) << "a newcomer took the panel";
    // One is from the start and one from choosing the second; a third would mean the newcomer had
    // set off another.
    EXPECT_EQ (log.count (DeviceReady), 2u);
    EXPECT_EQ (testbed.readState (0), firstBefore) << "the newcomer was written";

    // The shown one going blanks the panel and does not jump to the other; back, it is shown.
    testbed.unplug (second);
    ASSERT_TRUE (waitUntil ([this] { return log.count (DeviceRemoved) == 2; }, 8000));
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (gInAudioObjectID.load(), 0u);
    EXPECT_EQ (gOutAudioObjectID.load(), 0u);
    EXPECT_EQ (gUSBdevice, nullptr);

    testbed.plug (second);
    // No choice is made here: the returning microphone has to be shown on the strength of the
    // earlier one.
    ASSERT_TRUE (waitUntil ([this] { return log.count (DeviceReady) == 3; }, 8000));
    EXPECT_TRUE (shows (second));
    ASSERT_TRUE (waitUntil ([] { return gUSBdevice != nullptr; }, 8000));
    // 704 / 256 is 2.75 dB, stored as 11 quarters on the second channel, which is index 1.
    EXPECT_EQ (sendMonitoringVolume (2, 704), kIOReturnSuccess);
    EXPECT_EQ (control (second, "Mic Playback Volume", 1), 11);
    EXPECT_EQ (testbed.readState (0), firstBefore);
}

TEST_F (TwoLinuxMicrophones, TheChoiceIsTakenAgainAtTheNextStart)
{
    choose (secondSerial);
    ASSERT_TRUE (shows (second));

    // The program ends and starts again, with the choice the settings kept.
    clearDeviceCallbackOwner();
    // Follows TearDown's order: channel closed, ids cleared, platform uninstalled, services gone.
    // The preference is set again below, as a new process would do from its settings.
    hw_closeUsbChannel();
    gInAudioObjectID = 0;
    gOutAudioObjectID = 0;
    installed.reset();
    services.reset();
    // Runs messages left by the first session before the second one starts, so the two do not mix.
    ASSERT_TRUE (runPostedMessages());

    // A fresh log counts from zero, so the single DeviceReady awaited below belongs to the
    // restart.
    EventLog restarted;
    services.emplace();
    installed.emplace (*services);
    // Must come before the registration: set later, the first microphone found could already be on
    // show.
    setPreferredMicrophone ("serial:" + juce::String (secondSerial));
    registerDeviceCallBacks (&restarted, EventLog::callback);

    ASSERT_TRUE (waitUntil ([&] { return restarted.count (DeviceReady) == 1; }, 8000));
    EXPECT_TRUE (shows (second)) << "the first found was shown instead of the chosen one";
    ASSERT_TRUE (waitUntil ([] { return gUSBdevice != nullptr; }, 8000));
    const auto firstBefore = testbed.readState (0);
    EXPECT_EQ (sendMonitoringVolume (1, 2816), kIOReturnSuccess);
    EXPECT_EQ (control (second, "Mic Playback Volume", 0), 44);
    EXPECT_EQ (testbed.readState (0), firstBefore);
}
