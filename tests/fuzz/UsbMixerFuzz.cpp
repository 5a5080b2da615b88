// A card's usbmixer file under /proc/asound, as the kernel's usb-audio driver prints it for a
// device that may describe itself in any way, and the mapping of a request onto what it lists.

#include "platform/linux/DriverText.h"
#include "platform/linux/UsbMixerInfo.h"
#include "platform/linux/usb/UsbMixerMapping.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = driverText (data, size);
    const auto info = parseUsbMixerInfo (text);

    if (! info)
        return 0;

    const uint8_t request[2] { size > 0 ? data[0] : (uint8_t) 0, size > 1 ? data[1] : (uint8_t) 0 };

    for (const auto& control : info->controls)
    {
        for (int channel = 0; channel <= 3; ++channel)
            UsbMixerMapping::findControl (info->controls, control.unit, control.selector, channel);

        UsbMixerMapping::valueSlot (control.channelMask, control.channels);

        if (! UsbMixerMapping::isCarried (control))
            continue;

        for (const int length : { 1, 2 })
        {
            const auto raw = UsbMixerMapping::rawValue (control, request, length);
            UsbMixerMapping::controlValueFor (control, 0, 255, raw);
            UsbMixerMapping::controlValueFor (control, control.minimum, control.maximum, raw);
        }
    }

    info->findByName ("Mic Playback Volume");
    return 0;
}
