/*
 * Plugs and unplugs an emulated microphone and checks what the udev presence service reports,
 * when, and with which properties. The service's callbacks append to a log, and the tests wait for
 * the log to reach an exact size before the next step, because reports come some time after the
 * event that causes them. A device counts as arrived only when its USB device, its sound card,
 * access to that card and, where a check is given, the card's controls are all there; until then
 * currentStatus names what is awaited. One test runs the whole device code on top of udev and
 * ALSA.
 */
#include "unit/linux/LinuxTestSupport.h"
#include "device/Microphones.h"
#include "device/RegisterDeviceCallBacks.h"
#include "platform/linux/AlsaAudioObjects.h"
#include "platform/linux/NoUsbDevices.h"
#include "platform/linux/UdevPresence.h"

namespace
{
    /** One presence report as the callback saw it. */
    struct Report
    {
        bool arrived;
        // Noted inside the callback, the only moment at which the calling thread can be told.
        bool onMessageThread;
        // A copy, since the reference handed to the callback need not outlive the call and tests
        // compare reports later.
        juce::NamedValueSet properties;
    };

    /** Records presence reports; they come on the message thread only, so no lock is needed. */
    struct PresenceLog
    {
        // A plain function with an untyped owner: self must be the very PresenceLog pointer given
        // at registration, or the cast is wrong.
        static void matching (void* self, IOReturn, void*, const juce::NamedValueSet& properties)
        {
            static_cast<PresenceLog*> (self)->reports.push_back ({ true, onMessageThread(), properties });
        }

        static void removal (void* self, IOReturn, void*, const juce::NamedValueSet& properties)
        {
            static_cast<PresenceLog*> (self)->reports.push_back ({ false, onMessageThread(), properties });
        }

        std::vector<Report> reports;
    };

    // Serves arrivals and removals alike, so a removal must carry the same identity as the arrival
    // did. The product is a parameter because one test renames the microphone.
    void expectKestrolaProperties (const Report& report, const juce::String& product)
    {
        EXPECT_TRUE (report.onMessageThread);
        EXPECT_EQ ((int) report.properties["VendorID"], BuildConstants::usbVendorId);
        EXPECT_EQ ((int) report.properties["ProductID"], BuildConstants::usbProductId);
        EXPECT_EQ (report.properties["Product"].toString(), product);
    }

    class UdevPresenceTest : public EmulatedKestrolaTest
    {
    protected:
        // Called by the tests rather than by the fixture's set-up, since some plug the device
        // before registering and others after.
        void registerLog()
        {
            presence.registerDeviceCallbacks (BuildConstants::usbVendorId, BuildConstants::usbProductId,
                                              PresenceLog::matching, PresenceLog::removal, &log);
        }

        // Declared before the service, which holds a pointer to it: the service is destroyed
        // first.
        PresenceLog log;
        UdevPresence presence;
    };

    /** A microphone whose product string needs udev's escapes. */
    class UdevPresenceEncodedNameTest : public EmulatedKestrolaTest
    {
    protected:
        UdevPresenceEncodedNameTest() : EmulatedKestrolaTest (renamed()) {}

        // Static because it runs to make the base class's argument, before there is an object to
        // call it on.
        static KestrolaTestbed::Options renamed()
        {
            auto options = kestrolaIdentity();
            // The space and the parentheses are what udev escapes, a space as \x20; the two bytes
            // \xc2\xb2 are one UTF-8 character, which must come through whole.
            options.product = "Kestrola Mk\xc2\xb2 (2)";
            return options;
        }
    };

    /** ALSA and udev installed for the device code; no USB channel, no power messages. */
    struct AlsaUdevBackend final : PlatformBackend
    {
        AudioObjects& audioObjects() override   { return audio; }
        UsbBus& usbBus() override               { return usb; }
        Presence& presence() override           { return presenceService; }
        Power& power() override                 { return powerService; }

        // Registering gives connection 0 and the callback is dropped, so no power event can reach
        // the device code during the test.
        struct NoPower final : Power
        {
            PowerConnection registerForSystemPower (void*, PowerCallback) override   { return 0; }
            IOReturn allowPowerChange (PowerConnection, intptr_t) override           { return kIOReturnError; }
        };

        AlsaAudioObjects audio { juce::File ("/proc/asound"), "kestrola-no-sound-server" };
        NoUsbDevices usb;
        UdevPresence presenceService;
        NoPower powerService;
    };
}

TEST_F (UdevPresenceTest, ADeviceAttachedAtStartIsReportedOnceTheMessageLoopRuns)
{
    testbed.plug();
    registerLog();
    // Still empty although the device is attached: registering must not call back from within
    // itself.
    EXPECT_TRUE (log.reports.empty());

    ASSERT_TRUE (waitUntil ([this] { return ! log.reports.empty(); }, 5000));
    // The wait ends at the first report; this makes sure the device was not told twice, as found
    // at start and again as an event.
    ASSERT_EQ (log.reports.size(), 1u);
    EXPECT_TRUE (log.reports[0].arrived);
    expectKestrolaProperties (log.reports[0], BuildConstants::productName);
}

TEST_F (UdevPresenceTest, PluggingAndUnpluggingAreReportedWithTheEventsOwnProperties)
{
    registerLog();
    testbed.plug();
    ASSERT_TRUE (waitUntil ([this] { return log.reports.size() == 1; }, 5000));
    EXPECT_TRUE (log.reports[0].arrived);
    expectKestrolaProperties (log.reports[0], BuildConstants::productName);

    // The device's sysfs folder goes with it; the removal still names the device.
    testbed.unplug();
    ASSERT_TRUE (waitUntil ([this] { return log.reports.size() == 2; }, 5000));
    EXPECT_FALSE (log.reports[1].arrived);
    expectKestrolaProperties (log.reports[1], BuildConstants::productName);
}

TEST_F (UdevPresenceTest, ADeviceArrivesOnlyOnceItsCardIsThereAndOpens)
{
    // meanwhile is the status held until the last obstacle goes. With both obstacles it is
    // waitingForSoundCard, since access can only be refused by a card that exists.
    struct Case { const char* what; bool cardLater; bool accessLater; MicrophoneStatus meanwhile; };

    for (const auto& c : { Case { "the card made after the USB device", true, false, MicrophoneStatus::waitingForSoundCard },
                           Case { "access to the card granted after it appeared", false, true, MicrophoneStatus::noAccess },
                           Case { "both", true, true, MicrophoneStatus::waitingForSoundCard } })
    {
        // The same service and log serve all three cases, so the log is emptied to let the counts
        // of 1 and 2 below hold for each.
        log.reports.clear();
        // Set before plugging, so that the card refuses from the moment it appears and is never
        // briefly open.
        testbed.denyCardAccess (c.accessLater);

        if (c.cardLater)
            testbed.plugUsbDevice();
        else
            testbed.plug();

        registerLog();

        // However long the card takes, the device is not reported without it: once the service
        // says what it waits for, it has looked at the card and not reported the device.
        ASSERT_TRUE (waitUntil ([&] { return presence.currentStatus() == c.meanwhile; }, 5000)) << c.what;
        // A report may be posted but not yet delivered; without running the queue, the empty log
        // would prove nothing.
        ASSERT_TRUE (runPostedMessages());
        EXPECT_TRUE (log.reports.empty()) << c.what;

        if (c.cardLater)
            testbed.addSoundCard();

        // In the second case this is the only change: no card is added, so the service has to
        // notice the granted access itself. With both obstacles the card comes first and is still
        // refused until here.
        testbed.denyCardAccess (false);
        ASSERT_TRUE (waitUntil ([this] { return log.reports.size() == 1; }, 5000)) << c.what;
        EXPECT_TRUE (log.reports[0].arrived);
        expectKestrolaProperties (log.reports[0], BuildConstants::productName);

        testbed.unplug();
        // Waits for the removal so that it cannot land in the log after the next case has cleared
        // it.
        ASSERT_TRUE (waitUntil ([this] { return log.reports.size() == 2; }, 5000)) << c.what;
    }
}

TEST_F (UdevPresenceEncodedNameTest, TheProductStringIsUdevsEncodedNameDecoded)
{
    // This fixture has no log or service of its own; the log again comes first so that it outlives
    // the service.
    PresenceLog log;
    UdevPresence presence;
    testbed.plug();
    presence.registerDeviceCallbacks (BuildConstants::usbVendorId, BuildConstants::usbProductId, PresenceLog::matching, PresenceLog::removal, &log);

    ASSERT_TRUE (waitUntil ([&] { return ! log.reports.empty(); }, 5000));
    // The expected text is built with fromUTF8 because juce::String's plain constructor takes char
    // text as ASCII.
    expectKestrolaProperties (log.reports[0], juce::String::fromUTF8 ("Kestrola Mk\xc2\xb2 (2)"));
}

TEST_F (UdevPresenceTest, NothingIsReportedAfterThePresenceServiceIsGone)
{
    // Two services watch the same device. The live one's log tells the test when an event has gone
    // through, which the destroyed one no longer can.
    PresenceLog goneLog;
    auto gone = std::make_unique<UdevPresence>();
    gone->registerDeviceCallbacks (BuildConstants::usbVendorId, BuildConstants::usbProductId, PresenceLog::matching, PresenceLog::removal, &goneLog);
    registerLog();
    testbed.plug();
    ASSERT_TRUE (waitUntil ([this] { return log.reports.size() == 1; }, 5000));
    gone.reset();

    // Whatever the gone service had sent was queued before the live service hears the removal.
    testbed.unplug();
    ASSERT_TRUE (waitUntil ([this] { return log.reports.size() == 2; }, 5000));
    // The log may be empty or hold the arrival, depending on whether that was delivered before the
    // reset; a removal could only have come from the destroyed service.
    for (auto& report : goneLog.reports)
        EXPECT_TRUE (report.arrived);
}

TEST_F (UdevPresenceTest, TheDeviceCodeBecomesReadyAndIsRemovedOverUdevAndAlsa)
{
    struct Sink
    {
        // The object ID is read at the moment of the event, because it changes afterwards: after
        // the removal it is 0.
        static void callback (void* owner, void*, VELT_CallbackEvent event)
        {
            // What the service sees on the way (a card not there yet) is told too; not looked at here.
            if (event != MicrophonesChanged)
                static_cast<Sink*> (owner)->events.push_back ({ event, gInAudioObjectID.load() });
        }

        std::vector<std::pair<VELT_CallbackEvent, AudioObjectID>> events;
    } sink;

    struct Reset
    {
        // Runs on every way out, a failed ASSERT included. It is declared after sink, so the
        // callback owner is cleared while sink still exists.
        ~Reset()
        {
            clearDeviceCallbackOwner();
            // The microphone followed is the device code's for the process: the next test starts from none.
            resetMicrophones();
            gInAudioObjectID = 0;
            gOutAudioObjectID = 0;
        }
    } reset;

    AlsaUdevBackend backend;
    // Declared after the backend, so the platform is uninstalled before the backend it refers to
    // is destroyed.
    const ScopedPlatform installed (backend);
    testbed.plug();
    registerDeviceCallBacks (&sink, Sink::callback);

    ASSERT_TRUE (waitUntil ([&] { return ! sink.events.empty(); }, 5000));
    EXPECT_EQ (sink.events[0].first, DeviceReady);
    EXPECT_EQ (sink.events[0].second, AlsaAudioObjects::firstCardObject);
    // Input and output are the same card object, as one card serves both.
    EXPECT_EQ (gOutAudioObjectID.load(), AlsaAudioObjects::firstCardObject);

    testbed.unplug();
    ASSERT_TRUE (waitUntil ([&] { return sink.events.size() == 2; }, 5000));
    EXPECT_EQ (sink.events[1].first, DeviceRemoved);
    // During DeviceRemoved the old ID still stands, so the callback can tell which device went;
    // the check below finds it 0 once the callback is done.
    EXPECT_EQ (sink.events[1].second, AlsaAudioObjects::firstCardObject);
    EXPECT_EQ (gInAudioObjectID.load(), 0u);
}

TEST_F (UdevPresenceTest, ADriverThatLetsGoAndBindsAgainTakesTheMicrophoneAwayAndBringsItBack)
{
    testbed.plug();
    registerLog();
    ASSERT_TRUE (waitUntil ([this] { return log.reports.size() == 1; }, 5000));

    // The USB device stays; its card goes, as on an unbind, a module unload or a re-probe.
    for (int round = 0; round < 2; ++round)
    {
        testbed.removeSoundCard();
        // Report 1 is the first arrival. Round 0 adds removal 2 and arrival 3, round 1 adds
        // removal 4 and arrival 5, and the final unplugging adds 6.
        ASSERT_TRUE (waitUntil ([this, round] { return log.reports.size() == 2u + 2u * (size_t) round; }, 5000)) << "round " << round;
        EXPECT_FALSE (log.reports.back().arrived);
        expectKestrolaProperties (log.reports.back(), BuildConstants::productName);
        // Not notConnected: the USB device is still attached, only its card is gone.
        ASSERT_TRUE (waitUntil ([this] { return presence.currentStatus() == MicrophoneStatus::waitingForSoundCard; }, 5000));

        testbed.addSoundCard();
        ASSERT_TRUE (waitUntil ([this, round] { return log.reports.size() == 3u + 2u * (size_t) round; }, 5000)) << "round " << round;
        EXPECT_TRUE (log.reports.back().arrived);
        // The returning card must be told as the same microphone, not as a new one.
        EXPECT_EQ (log.reports.back().properties["SerialNumber"], log.reports.front().properties["SerialNumber"]);
        ASSERT_TRUE (waitUntil ([this] { return presence.currentStatus() == MicrophoneStatus::ready; }, 5000));
    }

    // Once unplugged, only the device's removal is told, and nothing more.
    testbed.unplug();
    ASSERT_TRUE (waitUntil ([this] { return log.reports.size() == 6; }, 5000));
    EXPECT_FALSE (log.reports.back().arrived);
    // Unplugging takes both the card and the USB device; a second removal for the same microphone
    // would show here as a seventh report.
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (log.reports.size(), 6u);
}

TEST_F (UdevPresenceTest, WhatItSeesOfADeviceNotReportedYetIsToldAsItChanges)
{
    struct Told
    {
        // The callback carries no status, only word that something changed; the new status is read
        // from currentStatus.
        static void changed (void* self)   { ++static_cast<Told*> (self)->count; }
        int count = 0;
    } told;

    presence.registerStatusCallback (Told::changed, &told);
    registerLog();
    const auto statusBecomes = [&] (MicrophoneStatus expected)
    {
        return waitUntil ([&] { return presence.currentStatus() == expected; }, 5000);
    };

    // The starting status is awaited so that the first step begins from a known state.
    ASSERT_TRUE (statusBecomes (MicrophoneStatus::notConnected));

    // In the order a slow driver and a late access rule give: device, card refused, card opens.
    struct Step { const char* what; std::function<void()> act; MicrophoneStatus status; };
    // Each step starts from the state the one before left, so their order matters. Access is
    // denied in the first, before there is a card, so that the second step's card refuses at once.
    const Step steps[] {
        { "the USB device alone",          [&] { testbed.denyCardAccess (true); testbed.plugUsbDevice(); }, MicrophoneStatus::waitingForSoundCard },
        { "its card, which refuses us",    [&] { testbed.addSoundCard(); },                                 MicrophoneStatus::noAccess },
        { "access granted",                [&] { testbed.denyCardAccess (false); },                         MicrophoneStatus::ready },
        { "unplugged",                     [&] { testbed.unplug(); },                                       MicrophoneStatus::notConnected },
        { "plugged again with its card",   [&] { testbed.plug(); },                                         MicrophoneStatus::ready },
    };

    for (const auto& step : steps)
    {
        // Read before acting, since the change may be told while the status is awaited. The check
        // is for more, not for one more: a step can pass through a status in between.
        const auto toldBefore = told.count;
        step.act();
        EXPECT_TRUE (statusBecomes (step.status)) << step.what << ": " << (int) presence.currentStatus();
        EXPECT_TRUE (waitUntil ([&] { return told.count > toldBefore; }, 5000)) << step.what << ": the change was not told";
    }

    // Only once it opens is the device reported; and once for each plug.
    ASSERT_TRUE (waitUntil ([this] { return log.reports.size() == 3; }, 5000));
    EXPECT_TRUE (log.reports[0].arrived);
    EXPECT_FALSE (log.reports[1].arrived);
    EXPECT_TRUE (log.reports[2].arrived);
}

TEST_F (UdevPresenceTest, ACardWhoseControlsAreNotMatchedKeepsItsDeviceUnreportedUntilTheCardsChange)
{
    using Controls = UdevPresence::CardControls;
    // Atomic, as is the counter, so that the service may call the check from another thread. Both
    // come before the service, which uses them by reference and is destroyed first.
    std::atomic<Controls> verdict { Controls::notMatched };
    std::atomic<int> asked { 0 };
    // Only this service is registered here; the fixture's own stays unregistered, so the log holds
    // nothing but what this one reports.
    UdevPresence checked ([&] (int) { ++asked; return verdict.load(); });
    checked.registerDeviceCallbacks (BuildConstants::usbVendorId, BuildConstants::usbProductId, PresenceLog::matching, PresenceLog::removal, &log);
    const auto statusBecomes = [&] (MicrophoneStatus expected)
    {
        return waitUntil ([&] { return checked.currentStatus() == expected; }, 5000);
    };

    // Its card opens, and the check finds nothing the panel can use: the device is not reported.
    testbed.plug();
    ASSERT_TRUE (statusBecomes (MicrophoneStatus::controlsNotMatched));
    ASSERT_TRUE (runPostedMessages());
    EXPECT_TRUE (log.reports.empty());

    // A change of the sound cards (here another microphone's card) has it looked at again.
    verdict = Controls::matched;
    // Changing the verdict alone is not what prompts the new look; the second card is. Both
    // microphones then pass, which gives two arrivals from one plugging.
    testbed.plug (testbed.addMicrophone ("KT2404000002"));
    ASSERT_TRUE (waitUntil ([this] { return log.reports.size() == 2; }, 5000));
    EXPECT_TRUE (log.reports[0].arrived && log.reports[1].arrived);
    EXPECT_TRUE (statusBecomes (MicrophoneStatus::ready));

    // A card the check cannot tell about yet keeps its device waiting, and is asked again.
    testbed.unplug (0);
    testbed.unplug (1);
    ASSERT_TRUE (statusBecomes (MicrophoneStatus::notConnected));
    verdict = Controls::notKnownYet;
    const auto askedBefore = asked.load();
    testbed.plug();
    // The status alone would not do: waitingForSoundCard also holds before the card is there, so
    // the check must be seen to have been asked.
    ASSERT_TRUE (waitUntil ([&] { return asked > askedBefore; }, 5000)) << "the open card's controls were not looked at";
    EXPECT_TRUE (statusBecomes (MicrophoneStatus::waitingForSoundCard));
    ASSERT_TRUE (runPostedMessages());
    // Two arrivals and two removals so far; the newly plugged device must not make a fifth.
    EXPECT_EQ (log.reports.size(), 4u) << "a device was reported before its card's controls were known";

    // No card is added or changed this time: after notKnownYet the service asks again by itself,
    // while after notMatched it was a card change that led to the new look.
    verdict = Controls::matched;
    ASSERT_TRUE (waitUntil ([this] { return log.reports.size() == 5; }, 5000));
    EXPECT_TRUE (log.reports[4].arrived);
    EXPECT_TRUE (statusBecomes (MicrophoneStatus::ready));
}
