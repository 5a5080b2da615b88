/*
 * Finds the ALSA card that belongs to a USB device and tests whether it can be used. The udev
 * lookup goes from the device's sysfs path to the sound devices beneath it and yields a card
 * index, which the opening test then turns into a control device name.
 */
#include "platform/linux/UsbSoundCard.h"

#include "platform/TextNumbers.h"

#include <juce_core/juce_core.h>
#include <alsa/asoundlib.h>
#include <cerrno>
#include <libudev.h>

int UsbSoundCard::indexOfCardNamed (const std::string& sysname)
{
    const auto number = sysname.rfind ("card", 0) == 0 ? TextNumbers::whole<int> (sysname.substr (4)) : std::nullopt;
    return number && *number >= 0 ? *number : -1;
}

int UsbSoundCard::indexUnder (udev* context, const std::string& usbSyspath)
{
    auto* usb = context != nullptr ? udev_device_new_from_syspath (context, usbSyspath.c_str()) : nullptr;

    if (usb == nullptr)
        return -1;

    int index = -1;

    if (auto* enumerate = udev_enumerate_new (context))
    {
        udev_enumerate_add_match_subsystem (enumerate, "sound");
        // Limits the scan to devices below this USB device, so cards of other hardware do not
        // appear.
        udev_enumerate_add_match_parent (enumerate, usb);
        udev_enumerate_scan_devices (enumerate);
        udev_list_entry* entry = nullptr;

        udev_list_entry_foreach (entry, udev_enumerate_get_list_entry (enumerate))
        {
            const auto sysname = juce::File (juce::String::fromUTF8 (udev_list_entry_get_name (entry))).getFileName();

            // PCM and control devices under the card give -1 and leave the index alone.
            if (const auto number = indexOfCardNamed (sysname.toStdString()); number >= 0)
                index = number;
        }

        udev_enumerate_unref (enumerate);
    }

    udev_device_unref (usb);
    return index;
}

UsbSoundCard::Access UsbSoundCard::tryOpening (int index)
{
    snd_ctl_t* ctl = nullptr;

    // Only a permission error counts as refused; other errors, such as a control device not
    // created yet, may pass with time.
    if (const auto error = snd_ctl_open (&ctl, ("hw:" + juce::String (index)).toRawUTF8(), SND_CTL_NONBLOCK); error < 0)
        return error == -EACCES || error == -EPERM ? Access::refused : Access::notYet;

    snd_ctl_card_info_t* info = nullptr;
    snd_ctl_card_info_alloca (&info);
    // Opening is not enough: the card must also answer a query. The handle is closed whatever the
    // answer.
    const auto answered = snd_ctl_card_info (ctl, info) >= 0;
    snd_ctl_close (ctl);
    return answered ? Access::opens : Access::notYet;
}
