#include "unit/device/DeviceTestSupport.h"

#include "device/AudioProperties.h"

#include <BuildConstants.h>

namespace
{
    using Side = SimulatedKestrola::Side;

    class SampleRateTest : public DeviceTest
    {
    protected:
        void findDevice()
        {
            CreateInputDeviceArray (BuildConstants::productName, BuildConstants::manufacturerName, &mydeviceStruct);
            ASSERT_NE (gInAudioObjectID.load(), 0u);
            ASSERT_NE (gOutAudioObjectID.load(), 0u);
        }

        double rateOf (Side side) const
        {
            const auto snapshot = sim.getSnapshot();
            return side == Side::input ? snapshot.rateIn : snapshot.rateOut;
        }
    };
}

TEST_F (SampleRateTest, SetsBothSidesAndReportsThatTheyAgree)
{
    findDevice();

    struct Case { double asked; double result; };
    // 32000 Hz is not a nominal rate of the device; it is reached through the physical format.
    // 96000 Hz is refused by both sides, which still agree on the rate they had.
    const Case cases[] { { 44100.0, 44100.0 }, { 32000.0, 32000.0 }, { 48000.0, 48000.0 }, { 96000.0, 48000.0 } };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (hw_setSampleRate (c.asked)) << c.asked;
        EXPECT_EQ (rateOf (Side::input), c.result) << c.asked;
        EXPECT_EQ (rateOf (Side::output), c.result) << c.asked;
    }
}

TEST_F (SampleRateTest, SidesThatStayApartAreReportedAsDisagreeing)
{
    findDevice();
    sim.setSupportedNominalRates (Side::output, { 48000.0 });

    EXPECT_FALSE (hw_setSampleRate (44100.0));
    EXPECT_EQ (rateOf (Side::input), 44100.0);
    EXPECT_EQ (rateOf (Side::output), 48000.0);
}

TEST_F (SampleRateTest, WithoutTheDeviceNothingAgrees)
{
    EXPECT_FALSE (hw_setSampleRate (44100.0));
}

TEST_F (SampleRateTest, ARateChangedOnOneSideIsMirroredToTheOtherWithAnEvent)
{
    registerAndWaitUntilReady();

    sim.setNominalRate (Side::input, 44100.0);
    ASSERT_TRUE (waitUntil ([this] { return rateOf (Side::output) == 44100.0; }));
    ASSERT_TRUE (waitUntil ([this] { return recorder.count (DevicePropertyChanged) == 2; }));
    EXPECT_EQ (rateOf (Side::input), 44100.0);
}

TEST_F (SampleRateTest, AnUnusualRateIsMirroredWithoutAnEvent)
{
    for (const auto side : { Side::input, Side::output })
        sim.setSupportedNominalRates (side, { 22050.0, 44100.0, 48000.0 });

    registerAndWaitUntilReady();
    auto& outputWitness = watch (SimulatedKestrola::outputDeviceId);

    sim.setNominalRate (Side::output, 22050.0);
    ASSERT_TRUE (waitUntil ([this] { return rateOf (Side::input) == 22050.0; }));
    ASSERT_TRUE (waitUntil ([&outputWitness] { return outputWitness.count() == 1; }));

    // The input's own rate notification is queued before the mute's, so once the mute is heard
    // both have been handled, and only the mute may have raised an event.
    auto& inputWitness = watch (SimulatedKestrola::inputDeviceId);
    sim.setMute (Side::input, true);
    ASSERT_TRUE (waitUntil ([&inputWitness] { return inputWitness.count (kAudioDevicePropertyMute) == 1; }));

    EXPECT_EQ (recorder.count (DevicePropertyChanged), 1);
}

TEST_F (SampleRateTest, TheListenerRunningLateNeverUndoesARateSetSinceItRead)
{
    // The listener mirrors each rate change from its own thread, behind the changes it hears of;
    // a rate it read before a newer one was set must not be written back over that one.
    findDevice();
    auto& inputWitness = watch (SimulatedKestrola::inputDeviceId);
    const double rates[] { 44100.0, 32000.0, 48000.0 };

    for (int i = 0; i < 150; ++i)
    {
        const auto rate = rates[i % 3];
        hw_setSampleRate (rate);
        ASSERT_EQ (rateOf (Side::input), rate) << "step " << i;
        ASSERT_EQ (rateOf (Side::output), rate) << "step " << i;
    }

    // Once the listener has heard a later change, it has handled every rate change before it.
    sim.setMute (Side::input, true);
    ASSERT_TRUE (waitUntil ([&inputWitness] { return inputWitness.count (kAudioDevicePropertyMute) == 1; }));
    EXPECT_EQ (rateOf (Side::input), 48000.0);
    EXPECT_EQ (rateOf (Side::output), 48000.0);
}
