/*
 * Follows device events from the simulator to the registered owner: which are raised, in what
 * order, on which thread, and what the global ids held at that moment. EventRecorder takes those
 * values inside the callback, so they can be judged after the device has moved on. Delivery is
 * asynchronous, so a test triggers a change, waits for its effect and then reads the record. To
 * prove silence, a later change or a NotificationWitness marks the point by which the earlier ones
 * have been handled.
 */
#include "unit/device/DeviceTestSupport.h"

#include "device/AudioProperties.h"

#include <BuildConstants.h>

namespace
{
    using Side = SimulatedKestrola::Side;

    class DeviceEventsTest : public DeviceTest
    {
    protected:
        /** The microphone's presence properties with one changed or, for an undefined value, removed. */
        juce::NamedValueSet presenceWith (const juce::Identifier& key, const juce::var& value)
        {
            // Starts from a complete set of identifiers, so a case differs from it in one key
            // only.
            juce::NamedValueSet properties;
            properties.set ("VendorID", BuildConstants::usbVendorId);
            properties.set ("ProductID", BuildConstants::usbProductId);
            properties.set ("Product", BuildConstants::productName);

            // A default-constructed var is void, so an empty pair of braces in a case table asks
            // for removal.
            if (value.isVoid())
                properties.remove (key);
            else
                properties.set (key, value);

            return properties;
        }
    };
}

TEST_F (DeviceEventsTest, DeviceReadyComesOnTheMessageThreadWithBothIdsSet)
{
    registerAndWaitUntilReady();

    // These ids were read inside the callback, which proves that both were set before the event
    // was raised.
    const auto ready = recorder.all().at (0);
    EXPECT_TRUE (ready.onMessageThread);
    EXPECT_EQ (ready.inId, SimulatedKestrola::inputDeviceId);
    EXPECT_EQ (ready.outId, SimulatedKestrola::outputDeviceId);
}

TEST_F (DeviceEventsTest, RemovalRaisesTheEventBeforeTheIdsAreCleared)
{
    registerAndWaitUntilReady();
    sim.unplug();
    ASSERT_TRUE (waitUntil ([this] { return recorder.count (DeviceRemoved) == 1; }));

    const auto removed = recorder.all().back();
    EXPECT_TRUE (removed.onMessageThread);
    EXPECT_EQ (removed.inId, SimulatedKestrola::inputDeviceId);
    EXPECT_EQ (removed.outId, SimulatedKestrola::outputDeviceId);
    // The record shows the ids during the event and the globals show them afterwards: an owner can
    // still use them in its handler.
    EXPECT_EQ (gInAudioObjectID.load(), 0u);
    EXPECT_EQ (gOutAudioObjectID.load(), 0u);
}

TEST_F (DeviceEventsTest, ArrivalsWithoutTheRightIdentifiersAreIgnored)
{
    struct Case { const char* key; juce::var value; };
    // Besides missing keys and numbers one too high, the last case has the right vendor number as
    // a string: the type has to match too.
    const Case cases[] {
        { "VendorID", {} },
        { "ProductID", {} },
        { "Product", {} },
        { "VendorID", BuildConstants::usbVendorId + 1 },
        { "ProductID", BuildConstants::usbProductId + 1 },
        { "VendorID", juce::String (BuildConstants::usbVendorId) },
    };

    // Without the unplug, the device attached at start would begin a lookup and add a listing of
    // its own.
    sim.unplug();
    registerDeviceCallBacks (&recorder, EventRecorder::callback);

    for (const auto& c : cases)
        sim.reportOtherDevice (presenceWith (c.key, c.value), true);

    // A well-formed arrival after them shows that they have all been delivered.
    sim.reportOtherDevice (presenceWith ("Product", "Something else"), true);
    ASSERT_TRUE (waitUntil ([this] { return sim.getDeviceListings() > 0; }));
    EXPECT_EQ (sim.getDeviceListings(), 1);
    // The lookup finds no audio objects while unplugged and would keep repeating, so it is stopped
    // before the test ends.
    cancelDeviceLookup();
}

TEST_F (DeviceEventsTest, RemovalOfADeviceWithAnotherProductStringRaisesNothing)
{
    // The device still becomes ready under this name, as an arrival needs a product string but not
    // a particular one. A removal does compare the name, ignoring case, so only the last of the
    // three below counts. Coming last, it also shows that the two before it were delivered.
    sim.setPresenceProperties (presenceWith ("Product", "Kestrola Mk II"));
    registerAndWaitUntilReady();

    sim.reportOtherDevice (presenceWith ("Product", "Kestrola Mk II"), false);
    sim.reportOtherDevice (presenceWith ("ProductID", {}), false);
    sim.reportOtherDevice (presenceWith ("Product", juce::String (BuildConstants::productName).toUpperCase()), false);
    ASSERT_TRUE (waitUntil ([this] { return recorder.count (DeviceRemoved) == 1; }));

    EXPECT_EQ (recorder.kinds(), (std::vector<VELT_CallbackEvent> { DeviceReady, DeviceRemoved }));
}

TEST_F (DeviceEventsTest, PropertyChangesAreRaisedFromTheAudioServiceThread)
{
    registerAndWaitUntilReady();

    sim.setMute (Side::input, true);
    sim.setPlayThru (true);
    sim.setDataSource (fourCharCode ("line"));
    sim.setVolume (Side::output, 1, -6.0f);
    ASSERT_TRUE (waitUntil ([this] { return recorder.count (DevicePropertyChanged) == 4; }));

    // DeviceReady is in the record too and does come on the message thread, so the check is
    // limited to property changes.
    for (const auto& e : recorder.all())
        EXPECT_FALSE (e.event == DevicePropertyChanged && e.onMessageThread);
}

TEST_F (DeviceEventsTest, AWriteFromThePanelComesBackAsOneEvent)
{
    registerAndWaitUntilReady();
    // Added after the device's own listener, the witness hears the change once that listener is
    // done, so the event count is final by then.
    auto& witness = watch (SimulatedKestrola::outputDeviceId);

    setFloat32Property (gOutAudioObjectID, { kAudioDevicePropertyVolumeDecibels, kAudioObjectPropertyScopeOutput, 2 }, -3.0f);
    ASSERT_TRUE (waitUntil ([&witness] { return witness.count() == 1; }));

    EXPECT_EQ (recorder.count (DevicePropertyChanged), 1);
}

TEST_F (DeviceEventsTest, SleepIsAllowedOnlyAfterTheWillSleepEvent)
{
    registerAndWaitUntilReady();

    sim.sleep();
    ASSERT_TRUE (waitUntil ([this] { return sim.getPowerAllowances().size() == 2; }));

    const auto allowances = sim.getPowerAllowances();
    EXPECT_EQ (allowances[0].message, PowerMessage::canSystemSleep);
    EXPECT_EQ (allowances[1].message, PowerMessage::systemWillSleep);

    const auto willSleep = recorder.all().back();
    EXPECT_EQ (willSleep.event, SystemWillSleep);
    EXPECT_TRUE (willSleep.onMessageThread);
    // One allowance at the time of the event means that only canSystemSleep had been answered. Two
    // would mean the system was free to sleep before the owner had finished.
    EXPECT_EQ (willSleep.powerAllowances, 1u);

    sim.wake();
    ASSERT_TRUE (waitUntil ([this] { return recorder.count (SystemHasPoweredOn) == 1; }));
    EXPECT_EQ (recorder.kinds(), (std::vector<VELT_CallbackEvent> { DeviceReady, SystemWillSleep, SystemWillPowerOn, SystemHasPoweredOn }));
    EXPECT_EQ (sim.getPowerAllowances().size(), 2u);
}

TEST_F (DeviceEventsTest, NoEventReachesTheOwnerOnceItIsCleared)
{
    registerAndWaitUntilReady();
    auto& witness = watch (SimulatedKestrola::inputDeviceId);

    clearDeviceCallbackOwner();
    sim.setMute (Side::input, true);
    ASSERT_TRUE (waitUntil ([&witness] { return witness.count() == 1; }));
    sim.sleep();
    sim.unplug();
    // Sleep must still be allowed and the ids still cleared without an owner. Waiting for both
    // shows that the handling ran, so the missing events were withheld and not merely late.
    ASSERT_TRUE (waitUntil ([this] { return sim.getPowerAllowances().size() == 2; }));
    ASSERT_TRUE (waitUntil ([] { return gInAudioObjectID == 0; }));

    EXPECT_EQ (recorder.kinds(), (std::vector<VELT_CallbackEvent> { DeviceReady }));
}
