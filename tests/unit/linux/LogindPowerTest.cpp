/*
 * Runs LogindPower against a mock logind and follows the number of sleep inhibitors held at each
 * step. The first test goes through the device code: the panel registers, the mock's sleep and
 * wake signals come back as panel events, and the inhibitor is released after the panel heard of
 * the sleep and taken again on waking. The second talks to the service directly and answers the
 * sleep itself, and the last checks that registering fails quietly. The mock has to run before
 * anything registers, and since its signals take effect later, changes are awaited with waitUntil.
 */
#include "unit/linux/LinuxTestSupport.h"
#include "fixtures/logind/LogindMock.h"
#include "device/Microphones.h"
#include "device/RegisterDeviceCallBacks.h"
#include "platform/linux/LogindPower.h"
#include "platform/linux/NoUsbDevices.h"

namespace
{
    /** One device event with what was true when the panel heard it. */
    struct HeardEvent
    {
        VELT_CallbackEvent event;
        bool onMessageThread;
        // Counted inside the callback, because a count made by the test afterwards could already
        // miss the release.
        int inhibitorsHeld;
    };

    /** The device code with logind's power service and nothing else. */
    struct LogindOnlyBackend final : PlatformBackend
    {
        AudioObjects& audioObjects() override   { return audio; }
        UsbBus& usbBus() override               { return usb; }
        Presence& presence() override           { return presenceService; }
        Power& power() override                 { return powerService; }

        // Accepts the registration and calls nothing back, so no microphone arrives and the events
        // recorded are those of power.
        struct NoPresence final : Presence
        {
            void registerDeviceCallbacks (int32_t, int32_t, PresenceCallback, PresenceCallback, void*) override {}
        };

        // Fails each call with the same error, so the device code finds no audio object.
        struct NoAudio final : AudioObjects
        {
            OSStatus getPropertyDataSize (AudioObjectID, const AudioObjectPropertyAddress&, uint32_t&) override              { return kAudioHardwareBadObjectError; }
            OSStatus getPropertyData (AudioObjectID, const AudioObjectPropertyAddress&, uint32_t&, void*) override           { return kAudioHardwareBadObjectError; }
            OSStatus getStringPropertyData (AudioObjectID, const AudioObjectPropertyAddress&, juce::String&) override        { return kAudioHardwareBadObjectError; }
            OSStatus setPropertyData (AudioObjectID, const AudioObjectPropertyAddress&, uint32_t, const void*) override      { return kAudioHardwareBadObjectError; }
            OSStatus addPropertyListener (AudioObjectID, const AudioObjectPropertyAddress&, AudioObjectPropertyListenerProc, void*) override
            {
                return kAudioHardwareBadObjectError;
            }
        };

        NoAudio audio;
        NoUsbDevices usb;
        NoPresence presenceService;
        LogindPower powerService;
    };

    /** The panel's side: records each event and how many inhibitors logind holds at that moment. */
    struct PanelSide
    {
        static void callback (void* owner, void*, VELT_CallbackEvent event)
        {
            // The owner pointer is the one given to registerDeviceCallBacks, so the panel has to
            // outlive the events.
            auto& self = *static_cast<PanelSide*> (owner);
            self.events.push_back ({ event, onMessageThread(), self.logind.countSleepInhibitors() });
        }

        LogindMock& logind;
        std::vector<HeardEvent> events;
    };

    // Cleans up in a destructor so that it also happens when an ASSERT returns from the test
    // early.
    struct DeviceStateReset
    {
        ~DeviceStateReset()
        {
            clearDeviceCallbackOwner();
            // The microphone followed is the device code's for the process: the next test starts from none.
            resetMicrophones();
        }
    };
}

TEST (LogindPower, SleepIsHeldUntilThePanelWasToldAndWakeTakesTheInhibitorAgain)
{
    LogindMock logind;
    ASSERT_TRUE (logind.isRunning());

    const DeviceStateReset reset;
    LogindOnlyBackend backend;
    // The backend has to be installed before the registration below, which reaches the power
    // service through it.
    const ScopedPlatform installed (backend);
    PanelSide panel { logind, {} };
    registerDeviceCallBacks (&panel, PanelSide::callback);
    // Registering takes the inhibitor. Signalling sleep before it is held would leave nothing to
    // delay.
    ASSERT_TRUE (waitUntil ([&] { return logind.countSleepInhibitors() == 1; }, 5000));

    ASSERT_TRUE (logind.emitPrepareForSleep (true));
    ASSERT_TRUE (waitUntil ([&] { return panel.events.size() == 1; }, 5000));
    EXPECT_EQ (panel.events[0].event, SystemWillSleep);
    EXPECT_TRUE (panel.events[0].onMessageThread);
    // Still held while the panel is being told; the drop to 0 is awaited after that.
    EXPECT_EQ (panel.events[0].inhibitorsHeld, 1);
    EXPECT_TRUE (waitUntil ([&] { return logind.countSleepInhibitors() == 0; }, 5000));

    ASSERT_TRUE (logind.emitPrepareForSleep (false));
    // One wake signal gives two events, so the count goes from 1 to 3, in the order checked below.
    ASSERT_TRUE (waitUntil ([&] { return panel.events.size() == 3; }, 5000));
    EXPECT_EQ (panel.events[1].event, SystemWillPowerOn);
    EXPECT_EQ (panel.events[2].event, SystemHasPoweredOn);
    EXPECT_TRUE (panel.events[1].onMessageThread);
    EXPECT_TRUE (panel.events[2].onMessageThread);
    EXPECT_TRUE (waitUntil ([&] { return logind.countSleepInhibitors() == 1; }, 5000));

    // The next sleep is held again in the same way.
    ASSERT_TRUE (logind.emitPrepareForSleep (true));
    ASSERT_TRUE (waitUntil ([&] { return panel.events.size() == 4; }, 5000));
    EXPECT_EQ (panel.events[3].event, SystemWillSleep);
    EXPECT_EQ (panel.events[3].inhibitorsHeld, 1);
    EXPECT_TRUE (waitUntil ([&] { return logind.countSleepInhibitors() == 0; }, 5000));
}

TEST (LogindPower, OnlyTheAnnouncedSleepCanBeAllowed)
{
    LogindMock logind;
    ASSERT_TRUE (logind.isRunning());

    LogindPower power;
    std::vector<intptr_t> sleeps;
    // A lambda without captures converts to the plain function pointer wanted here, so the list
    // travels as the context. Only sleep messages are recorded, each with the id that has to be
    // handed back.
    const auto connection = power.registerForSystemPower (&sleeps, [] (void* context, PowerConnection, PowerMessage message, intptr_t id)
    {
        if (message == PowerMessage::systemWillSleep)
            static_cast<std::vector<intptr_t>*> (context)->push_back (id);
    });
    ASSERT_EQ (connection, LogindPower::connection);

    ASSERT_TRUE (logind.emitPrepareForSleep (true));
    ASSERT_TRUE (waitUntil ([&] { return sleeps.size() == 1; }, 5000));

    // A wrong id and a wrong connection are each refused, and neither may release the inhibitor,
    // hence the count of 1.
    EXPECT_EQ (power.allowPowerChange (connection, sleeps[0] + 1), kIOReturnError);
    EXPECT_EQ (power.allowPowerChange (connection + 1, sleeps[0]), kIOReturnError);
    EXPECT_EQ (logind.countSleepInhibitors(), 1);

    EXPECT_EQ (power.allowPowerChange (connection, sleeps[0]), kIOReturnSuccess);
    // An id is good for one answer: the first call used it up.
    EXPECT_EQ (power.allowPowerChange (connection, sleeps[0]), kIOReturnError);
    EXPECT_TRUE (waitUntil ([&] { return logind.countSleepInhibitors() == 0; }, 5000));
}

TEST (LogindPower, WithoutTheSystemBusOrWithoutLogindThereIsNoRegistrationAndNoComplaint)
{
    {
        ::setenv ("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket", 1);
        // The captures start before the service is made, so output from its constructor would be
        // caught too.
        OutputCapture err (STDERR_FILENO);
        OutputCapture out (STDOUT_FILENO);
        LogindPower power;
        // 0 means no connection, and registering returns it instead of failing loudly.
        EXPECT_EQ (power.registerForSystemPower (nullptr, [] (void*, PowerConnection, PowerMessage, intptr_t) {}), 0u);
        EXPECT_EQ (err.text(), "");
        EXPECT_EQ (out.text(), "");
    }

    // Now a bus is there but the mock is started without logind, so registering has to give up at
    // a later point with the same result.
    LogindMock busWithoutLogind (false);
    ASSERT_TRUE (busWithoutLogind.isRunning());
    OutputCapture err (STDERR_FILENO);
    LogindPower power;
    EXPECT_EQ (power.registerForSystemPower (nullptr, [] (void*, PowerConnection, PowerMessage, intptr_t) {}), 0u);
    EXPECT_EQ (err.text(), "");
}
