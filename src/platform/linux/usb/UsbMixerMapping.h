#pragma once

#include "platform/linux/UsbMixerInfo.h"

/** How a feature-unit SET_CUR maps onto the usb-audio driver's mixer control for the unit: the
    driver sends the control's raw minimum plus the ALSA value times the control's resolution. */
namespace UsbMixerMapping
{
    /** The listed control that carries this selector and channel (1-based; 0 the master
        channel) of this unit, or null when the driver has none. */
    const UsbMixerControl* findControl (const std::vector<UsbMixerControl>& controls, int unit, int selector, int channel);

    /** Which of a control's values stands for the channel, or -1 when none does. */
    int valueSlot (uint32_t channelMask, int channel);

    /** Whether values of this type can be carried: whole numbers and plain switches. */
    bool isCarried (const UsbMixerControl& control);

    /** The raw value in a request's 1 or 2 little-endian data bytes, signed when the control's
        type is. */
    int rawValue (const UsbMixerControl& control, const uint8_t* data, int length);

    /** The ALSA value between controlMinimum and controlMaximum that makes the driver send the
        raw value nearest to the wanted one. The resolution is not listed; it is the smallest
        whole step that spans the raw range in the control's number of steps, exact whenever the
        raw range is a multiple of the device's resolution. */
    long controlValueFor (const UsbMixerControl& control, long controlMinimum, long controlMaximum, int raw);
}
