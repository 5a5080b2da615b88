/*
 * Holds no state: a request's unit, selector and channel pick a control and a slot in it, its data
 * bytes become a raw number, and that number becomes the nearest ALSA value.
 */
#include "platform/linux/usb/UsbMixerMapping.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace UsbMixerMapping
{
    const UsbMixerControl* findControl (const std::vector<UsbMixerControl>& controls, int unit, int selector, int channel)
    {
        for (const auto& control : controls)
            if (control.unit == unit && control.selector == selector && valueSlot (control.channelMask, channel) >= 0)
                return &control;

        return nullptr;
    }

    // With mask 1011 in binary, channel 4 has two lower channels set and gets slot 2, while
    // channel 3 gets -1. A mask of 0 marks a control for the master channel alone.
    int valueSlot (uint32_t channelMask, int channel)
    {
        if (channel == 0)
            return channelMask == 0 ? 0 : -1;

        if (channel < 1 || channel > 32)
            return -1;

        const auto bit = 1u << (channel - 1);

        if ((channelMask & bit) == 0)
            return -1;

        // The driver gives the control one value per channel in the mask, in channel order.
        return std::popcount (channelMask & (bit - 1));
    }

    bool isCarried (const UsbMixerControl& control)
    {
        return juce::StringArray { "S8", "U8", "S16", "U16", "BOOLEAN" }.contains (control.valueType);
    }

    // Any length but 1 reads two bytes. FF FF gives -1 for S16 and 65535 for U16.
    int rawValue (const UsbMixerControl& control, const uint8_t* data, int length)
    {
        const auto isSigned = control.valueType.startsWithChar ('S');

        if (length == 1)
            return isSigned ? (int) (int8_t) data[0] : (int) data[0];

        const auto bits = (uint16_t) (data[0] | (data[1] << 8));
        return isSigned ? (int) (int16_t) bits : (int) bits;
    }

    long controlValueFor (const UsbMixerControl& control, long controlMinimum, long controlMaximum, int raw)
    {
        const auto steps = controlMaximum - controlMinimum;

        if (steps <= 0)
            return controlMinimum;

        const auto span = (long) control.maximum - control.minimum;
        // For a raw range of -12800 to 0 in 50 steps the resolution is 256, so raw -1000 gives
        // step 46, which the driver sends as -1024.
        const auto resolution = std::max (1L, (span + steps - 1) / steps);
        const auto nearest = std::lround ((double) ((long) raw - control.minimum) / (double) resolution);

        return controlMinimum + std::clamp (nearest, 0L, steps);
    }
}
