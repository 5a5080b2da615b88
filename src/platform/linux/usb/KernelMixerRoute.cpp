#include "platform/linux/usb/KernelMixerRoute.h"

#include "platform/TextNumbers.h"
#include "platform/linux/DriverText.h"
#include "platform/linux/usb/UsbMixerMapping.h"
#include "platform/linux/usb/UsbStatus.h"

#include <alsa/asoundlib.h>

#include <memory>

namespace
{
    constexpr uint8_t classRequestToInterface = 0x21;
    constexpr uint8_t setCurrent = 0x01;

    /** The number of the device's usb-audio card, or -1 when the driver lists none. */
    int findCard (const juce::File& asoundFolder, const KernelMixerDevice& device)
    {
        const auto wanted = juce::String::formatted ("%03d/%03d", device.busNumber, device.deviceAddress);

        for (const auto& folder : asoundFolder.findChildFiles (juce::File::findDirectories, false, "card*"))
        {
            const auto number = TextNumbers::whole<int> (folder.getFileName().substring (4).toStdString());

            if (number && *number >= 0 && readDriverText (folder.getChildFile ("usbbus")).trim() == wanted)
                return *number;
        }

        return -1;
    }

    /** Writes the raw value into one value of the card's mixer control, keeping its other values. */
    IOReturn writeControl (const juce::String& deviceName, const UsbMixerControl& control, int slot, int raw)
    {
        snd_ctl_t* opened = nullptr;

        if (const auto error = snd_ctl_open (&opened, deviceName.toRawUTF8(), 0); error < 0)
            return UsbStatus::fromErrno (-error);

        const std::unique_ptr<snd_ctl_t, decltype (&snd_ctl_close)> ctl (opened, snd_ctl_close);

        snd_ctl_elem_id_t* id = nullptr;
        snd_ctl_elem_id_alloca (&id);
        snd_ctl_elem_id_set_interface (id, SND_CTL_ELEM_IFACE_MIXER);
        snd_ctl_elem_id_set_name (id, control.name.toRawUTF8());
        snd_ctl_elem_id_set_index (id, (unsigned int) control.index);

        snd_ctl_elem_info_t* info = nullptr;
        snd_ctl_elem_info_alloca (&info);
        snd_ctl_elem_info_set_id (info, id);

        if (const auto error = snd_ctl_elem_info (ctl.get(), info); error < 0)
            return UsbStatus::fromErrno (-error);

        const auto type = snd_ctl_elem_info_get_type (info);

        if ((type != SND_CTL_ELEM_TYPE_INTEGER && type != SND_CTL_ELEM_TYPE_BOOLEAN)
            || slot >= (int) snd_ctl_elem_info_get_count (info))
            return UsbStatus::unsupported;

        const auto isInteger = type == SND_CTL_ELEM_TYPE_INTEGER;
        const auto minimum = isInteger ? snd_ctl_elem_info_get_min (info) : 0L;
        const auto maximum = isInteger ? snd_ctl_elem_info_get_max (info) : 1L;

        snd_ctl_elem_value_t* value = nullptr;
        snd_ctl_elem_value_alloca (&value);
        snd_ctl_elem_value_set_id (value, id);

        // The control holds every channel of the unit; the others must keep their values.
        if (const auto error = snd_ctl_elem_read (ctl.get(), value); error < 0)
            return UsbStatus::fromErrno (-error);

        const auto wanted = UsbMixerMapping::controlValueFor (control, minimum, maximum, raw);

        if (isInteger)
            snd_ctl_elem_value_set_integer (value, (unsigned int) slot, wanted);
        else
            snd_ctl_elem_value_set_boolean (value, (unsigned int) slot, wanted);

        if (const auto error = snd_ctl_elem_write (ctl.get(), value); error < 0)
            return UsbStatus::fromErrno (-error);

        return kIOReturnSuccess;
    }
}

namespace KernelMixerRoute
{
    IOReturn send (const KernelMixerSettings& settings, const KernelMixerDevice& device, const UsbDeviceRequest& request)
    {
        if (request.bmRequestType != classRequestToInterface || request.bRequest != setCurrent
            || request.pData == nullptr || (request.wLength != 1 && request.wLength != 2))
            return UsbStatus::unsupported;

        const auto card = findCard (settings.asoundFolder, device);

        if (card < 0)
            return UsbStatus::notFound;

        const auto mixer = readUsbMixerInfo (settings.asoundFolder.getChildFile ("card" + juce::String (card)));

        if (! mixer.has_value() || mixer->vendorId != device.vendorId || mixer->productId != device.productId)
            return UsbStatus::notFound;

        // The driver lists the units of the device's audio control interface, the one the request names.
        const auto channel = request.wValue & 0xff;
        const auto* control = UsbMixerMapping::findControl (mixer->controls, request.wIndex >> 8, request.wValue >> 8, channel);

        if (control == nullptr || ! UsbMixerMapping::isCarried (*control))
            return UsbStatus::unsupported;

        const auto raw = UsbMixerMapping::rawValue (*control, static_cast<const uint8_t*> (request.pData), request.wLength);
        return writeControl (settings.controlDeviceForCard (card), *control, UsbMixerMapping::valueSlot (control->channelMask, channel), raw);
    }
}
