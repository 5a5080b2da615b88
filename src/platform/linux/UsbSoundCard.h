#pragma once

#include <string>

struct udev;

/** The sound card the usb-audio driver made for a USB device, as udev and the card's control
    device show it. */
namespace UsbSoundCard
{
    /** The index of a sound card's device by its name in sysfs ("card1"); -1 for another sound
        device (its control device "controlC1", a PCM "pcmC1D0p"). */
    int indexOfCardNamed (const std::string& sysname);

    /** The index of the sound card under a USB device (its sysfs path), or -1 while it has none. */
    int indexUnder (udev* context, const std::string& usbSyspath);

    /** Whether the card's control device opens and answers: then the card is the panel's to use. */
    enum class Access { opens, refused, notYet };

    /** Opens the card's control device without blocking and lets go of it at once. */
    Access tryOpening (int index);
}
