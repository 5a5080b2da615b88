/*
 * Checks how the global input and output ids get filled, by direct calls to CreateInputDeviceArray
 * and through the lookup that an arrival starts on the message loop. That lookup repeats until
 * both ids are set and then raises DeviceReady, or gives up after five runs; a removal cancels it.
 * Each run lists the audio devices once, so getDeviceListings tells how many runs there were.
 */
#include "unit/device/DeviceTestSupport.h"

namespace
{
    using Side = SimulatedKestrola::Side;

    // A lookup takes up to five runs one second apart and a last second.
    constexpr int wholeLookupMs = 8000;

    class DeviceLookupTest : public DeviceTest {};
}

TEST_F (DeviceLookupTest, MatchesTheAudioNameAsALeadingPartOrIgnoringCaseAndTheMakerIgnoringCase)
{
    struct Case { const char* name; const char* manufacturer; bool found; };
    const Case cases[] {
        { "Kestrola", "Velt Audio", true },
        { "Kes", "Velt Audio", true },            // a leading part, same letter case
        { "", "Velt Audio", true },               // an empty name is a leading part of any name
        { "KESTROLA", "Velt Audio", true },       // the whole name in other letter case
        { "kes", "Velt Audio", false },           // a leading part in other letter case
        { "Kestrola Pro", "Velt Audio", false },  // longer than the expected name
        { "Kestrel", "Velt Audio", false },
        { "Kestrola", "VELT AUDIO", true },
        { "Kestrola", "Velt", false },
    };

    for (const auto& c : cases)
    {
        // A lookup leaves old ids in place when nothing matches, so without this reset a case that
        // should fail would inherit the ids of the one before.
        gInAudioObjectID = 0;
        gOutAudioObjectID = 0;
        // The device's identity varies while the name looked for stays the same, so the table
        // lists what a device may call itself.
        sim.setAudioIdentity (c.name, c.manufacturer);

        CreateInputDeviceArray ("Kestrola", "Velt Audio", &mydeviceStruct);

        EXPECT_EQ (gInAudioObjectID.load(), c.found ? SimulatedKestrola::inputDeviceId : 0u) << c.name << " / " << c.manufacturer;
        EXPECT_EQ (gOutAudioObjectID.load(), c.found ? SimulatedKestrola::outputDeviceId : 0u) << c.name << " / " << c.manufacturer;
    }
}

TEST_F (DeviceLookupTest, ALookupNeverClearsAnIdAndSkipsDevicesWithoutStreamsInTheDirection)
{
    sim.setAudioIdentity ("Kestrola", "Velt Audio");
    // A second device with the same name and maker but no streams must not take over either id.
    sim.addAudioDevice ("Kestrola", "Velt Audio", false, false);
    CreateInputDeviceArray ("Kestrola", "Velt Audio", &mydeviceStruct);
    EXPECT_EQ (gInAudioObjectID.load(), SimulatedKestrola::inputDeviceId);
    EXPECT_EQ (gOutAudioObjectID.load(), SimulatedKestrola::outputDeviceId);

    // Nothing matches any more, yet both ids stay: a lookup only sets them, and clearing is left
    // to the removal.
    sim.setAudioIdentity ("Other", "Velt Audio");
    CreateInputDeviceArray ("Kestrola", "Velt Audio", &mydeviceStruct);
    EXPECT_EQ (gInAudioObjectID.load(), SimulatedKestrola::inputDeviceId);
    EXPECT_EQ (gOutAudioObjectID.load(), SimulatedKestrola::outputDeviceId);
}

TEST_F (DeviceLookupTest, TheDeviceAttachedAtStartIsReadyOnlyOnceTheMessageLoopRuns)
{
    registerDeviceCallBacks (&recorder, EventRecorder::callback);
    // Registering only arranges the lookup, so the owner hears nothing from inside the call.
    EXPECT_TRUE (recorder.all().empty());

    ASSERT_TRUE (waitUntil ([this] { return recorder.count (DeviceReady) == 1; }));
    EXPECT_EQ (sim.getDeviceListings(), 1);
    EXPECT_FALSE (isDeviceLookupPending());
}

TEST_F (DeviceLookupTest, AudioObjectsThatAppearLateAreFoundByALaterRun)
{
    sim.unplug();
    // Runs 1 and 2 see no audio objects and run 3 finds them. That takes about two seconds, hence
    // the longer wait.
    sim.hideAudioForListings (2);
    registerDeviceCallBacks (&recorder, EventRecorder::callback);
    sim.plug();

    ASSERT_TRUE (waitUntil ([this] { return recorder.count (DeviceReady) == 1; }, wholeLookupMs));
    EXPECT_EQ (sim.getDeviceListings(), 3);
    EXPECT_FALSE (isDeviceLookupPending());
    EXPECT_NE (recorder.all()[0].inId, 0u);
    EXPECT_NE (recorder.all()[0].outId, 0u);
}

TEST_F (DeviceLookupTest, ADeviceWithStreamsInOneDirectionOnlyGetsFiveRunsAndNoEvent)
{
    sim.setStreams (Side::output, false);
    registerDeviceCallBacks (&recorder, EventRecorder::callback);

    ASSERT_TRUE (waitUntil ([] { return gInAudioObjectID != 0; }));
    // The first run already found the input, but one id is not enough to end the lookup.
    EXPECT_TRUE (isDeviceLookupPending());
    ASSERT_TRUE (waitUntil ([] { return ! isDeviceLookupPending(); }, wholeLookupMs));

    EXPECT_EQ (sim.getDeviceListings(), 5);
    EXPECT_EQ (gOutAudioObjectID.load(), 0u);
    EXPECT_TRUE (recorder.all().empty());
}

TEST_F (DeviceLookupTest, TheMessageLoopKeepsRunningWhileALookupWaits)
{
    sim.unplug();
    // Far more listings than the five runs of a lookup, so it cannot succeed during the test.
    sim.hideAudioForListings (100);
    registerDeviceCallBacks (&recorder, EventRecorder::callback);
    sim.plug();
    ASSERT_TRUE (waitUntil ([] { return isDeviceLookupPending(); }));

    // Half a second is shorter than the gap between two runs, so messages have to get through
    // while the next run is still due.
    ASSERT_TRUE (runPostedMessages (500));
    EXPECT_TRUE (isDeviceLookupPending());
}

TEST_F (DeviceLookupTest, ARemovalCancelsPendingRuns)
{
    sim.unplug();
    sim.hideAudioForListings (100);
    registerDeviceCallBacks (&recorder, EventRecorder::callback);
    sim.plug();
    ASSERT_TRUE (waitUntil ([] { return isDeviceLookupPending(); }));

    sim.unplug();
    ASSERT_TRUE (waitUntil ([this] { return recorder.count (DeviceRemoved) == 1; }));
    EXPECT_FALSE (isDeviceLookupPending());
    // The first run took place, and the removal came before the second.
    EXPECT_EQ (sim.getDeviceListings(), 1);
}

TEST_F (DeviceLookupTest, EverySuccessfulLookupWatchesTheObjectsAgain)
{
    registerAndWaitUntilReady();
    EXPECT_EQ (sim.getListenerCount(), 2);

    sim.unplug();
    ASSERT_TRUE (waitUntil ([this] { return recorder.count (DeviceRemoved) == 1; }));
    EXPECT_EQ (sim.getListenerCount(), 0);

    sim.plug();
    ASSERT_TRUE (waitUntil ([this] { return recorder.count (DeviceReady) == 2; }));
    // Two again, one for each object: removal took the old listeners off, so replugging does not
    // pile them up.
    EXPECT_EQ (sim.getListenerCount(), 2);

    // The count shows only that listeners are registered; this change shows that they still
    // deliver.
    sim.setMute (Side::output, true);
    ASSERT_TRUE (waitUntil ([this] { return recorder.count (DevicePropertyChanged) == 1; }));
}
