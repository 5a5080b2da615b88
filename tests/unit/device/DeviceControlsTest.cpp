/*
 * Checks DeviceControls against the simulated microphone in both directions: what it writes is
 * read back from a simulator snapshot, and what the simulator is told to change is read back
 * through DeviceControls. The object ids of the two sides link them, and findDevice() fills those
 * in by looking the device up by its names. The last test looks before that lookup, when both ids
 * are still 0.
 */
#include "unit/device/DeviceTestSupport.h"

#include "device/DeviceControls.h"

#include <BuildConstants.h>

namespace
{
    using SimSide = SimulatedKestrola::Side;
    using DeviceControls::Side;

    class DeviceControlsTest : public DeviceTest
    {
    protected:
        // Returns void because ASSERT_NE leaves a function with a plain return. A failed lookup
        // ends this helper and marks the test as failed, but the calling test goes on.
        void findDevice()
        {
            CreateInputDeviceArray (BuildConstants::productName, BuildConstants::manufacturerName, &mydeviceStruct);
            ASSERT_NE (gInAudioObjectID.load(), 0u);
            ASSERT_NE (gOutAudioObjectID.load(), 0u);
        }
    };
}

TEST_F (DeviceControlsTest, WritesReachTheSideAndChannelTheyName)
{
    findDevice();

    DeviceControls::setVolumeDb (Side::input, 1, 3.5f);
    DeviceControls::setVolumeDb (Side::input, 2, 7.0f);
    DeviceControls::setVolumeDb (Side::output, DeviceControls::masterChannel, -1.0f);
    DeviceControls::setVolumeDb (Side::output, 1, -12.25f);
    DeviceControls::setVolumeDb (Side::output, 2, -20.0f);
    DeviceControls::setMuted (Side::output, true);
    DeviceControls::setPlayThrough (true);

    auto state = sim.getSnapshot();
    // Input channel 1 is at index 0 and channel 2 at index 1, while the output keeps its master at
    // index 0 and channel n at index n.
    EXPECT_FLOAT_EQ (state.inVolume[0], 3.5f);
    EXPECT_FLOAT_EQ (state.inVolume[1], 7.0f);
    EXPECT_FLOAT_EQ (state.outVolume[0], -1.0f);
    EXPECT_FLOAT_EQ (state.outVolume[1], -12.25f);
    EXPECT_FLOAT_EQ (state.outVolume[2], -20.0f);
    EXPECT_TRUE (state.outMute);
    EXPECT_FALSE (state.inMute) << "muting one side leaves the other";
    EXPECT_TRUE (state.playThru);

    // The mutes now swap sides and play-through goes off, so each switch has been seen both on and
    // off.
    DeviceControls::setMuted (Side::output, false);
    DeviceControls::setMuted (Side::input, true);
    DeviceControls::setPlayThrough (false);

    state = sim.getSnapshot();
    EXPECT_FALSE (state.outMute);
    EXPECT_TRUE (state.inMute);
    EXPECT_FALSE (state.playThru);
}

TEST_F (DeviceControlsTest, ReadsShowChangesMadeElsewhere)
{
    findDevice();

    sim.setVolume (SimSide::input, 2, 9.0f);
    sim.setVolume (SimSide::output, 1, -30.0f);
    sim.setMute (SimSide::input, true);
    sim.setPlayThru (true);
    ASSERT_TRUE (sim.setNominalRate (SimSide::output, 44100.0));

    // The device code's listener brings the input to the output's new rate, on the simulator's
    // thread: the reads below look once that is over, not while it may still change the input.
    ASSERT_TRUE (waitUntil ([this] { return sim.allNotificationsDelivered(); }, 5000));

    EXPECT_FLOAT_EQ (DeviceControls::volumeDb (Side::input, 2), 9.0f);
    EXPECT_FLOAT_EQ (DeviceControls::volumeDb (Side::output, 1), -30.0f);
    EXPECT_TRUE (DeviceControls::isMuted (Side::input));
    EXPECT_FALSE (DeviceControls::isMuted (Side::output));
    EXPECT_TRUE (DeviceControls::isPlayThroughOn());
    EXPECT_EQ (DeviceControls::nominalRate (Side::output), std::optional<double> (44100.0));
    // Compared with the simulator's own rate instead of 44100, so this checks the read alone,
    // whatever rate the input ended on.
    EXPECT_EQ (DeviceControls::nominalRate (Side::input), std::optional<double> (sim.getSnapshot().rateIn));
}

TEST_F (DeviceControlsTest, WithoutTheDeviceReadsAreOffAndNoRate)
{
    // Holds whichever test ran before, because the DeviceTest destructor sets both ids back to 0.
    ASSERT_EQ (gInAudioObjectID.load(), 0u);
    EXPECT_FALSE (DeviceControls::bothSidesFound());
    EXPECT_FALSE (DeviceControls::nominalRate (Side::input).has_value());
    EXPECT_FALSE (DeviceControls::nominalRate (Side::output).has_value());
    EXPECT_FALSE (DeviceControls::isMuted (Side::output));
    EXPECT_FALSE (DeviceControls::isPlayThroughOn());
    EXPECT_EQ (DeviceControls::volumeDb (Side::input, 1), 0.0f);

    findDevice();
    EXPECT_TRUE (DeviceControls::bothSidesFound());
}
