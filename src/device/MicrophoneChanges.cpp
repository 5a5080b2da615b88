/*
 * Applies a set of optional changes to the shown microphone in a fixed order: volumes, mutes,
 * monitoring, then the rate. A value that is absent causes no write and is not reported as a
 * failure.
 */
#include "device/MicrophoneChanges.h"

#include "device/DeviceControls.h"
#include "device/SampleRate.h"
#include "device/UsbControlChannel.h"

ChangesNotTaken writeChangesToDevice (const MicrophoneChanges& changes)
{
    using DeviceControls::Side;
    ChangesNotTaken notTaken;

    const auto writeSide = [] (Side side, const std::optional<std::array<float, 2>>& levels)
    {
        if (levels.has_value())
            for (uint32_t channel = 1; channel <= 2; ++channel)
                DeviceControls::setVolumeDb (side, channel, (*levels)[channel - 1]);
    };

    writeSide (Side::input, changes.inputGainDb);
    writeSide (Side::output, changes.outputLevelDb);

    if (changes.inputMuted.has_value())
        DeviceControls::setMuted (Side::input, *changes.inputMuted);

    if (changes.outputMuted.has_value())
        DeviceControls::setMuted (Side::output, *changes.outputMuted);

    if (changes.monitoringLevel.has_value())
    {
        const auto level = (unsigned short) *changes.monitoringLevel;
        // Play-through is a plain switch, so a level of 0 turns it off and 1 to 5632 turn it on;
        // the level itself is sent in either case.
        DeviceControls::setPlayThrough (level > 0);

        notTaken.monitoringLevel = sendMonitoringLevel (level) != kIOReturnSuccess;
    }

    if (changes.rate.has_value())
        notTaken.rate = ! hw_setSampleRate (*changes.rate);

    return notTaken;
}
