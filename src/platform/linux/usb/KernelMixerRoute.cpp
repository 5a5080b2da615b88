/*
 * Turns a USB audio class SET_CUR into a write of the matching ALSA mixer control. send rejects
 * requests of another shape, finds the sound card by the device's bus number and address, and
 * picks from the driver's list the control for the request's unit, selector and channel. If the
 * list gives no controls at all, monitorVolumeByName looks for one by name. writeControl then
 * changes one value of it. Nothing is kept between calls: the card is looked up and its control
 * device opened afresh.
 */
#include "platform/linux/usb/KernelMixerRoute.h"

#include "platform/TextNumbers.h"
#include "platform/linux/AlsaControlRoles.h"
#include "platform/linux/DriverText.h"
#include "platform/linux/usb/UsbMixerMapping.h"
#include "platform/linux/usb/UsbStatus.h"

#include <alsa/asoundlib.h>

#include <memory>
#include <optional>

namespace
{
    constexpr uint8_t classRequestToInterface = 0x21;
    constexpr uint8_t setCurrent = 0x01;

    /** The number of the device's usb-audio card, or -1 when the driver lists none. */
    int findCard (const juce::File& asoundFolder, const KernelMixerDevice& device)
    {
        // Bus 1, address 7 gives "001/007". The comparison below is between texts, so the zero
        // padding has to match the driver's file.
        const auto wanted = juce::String::formatted ("%03d/%03d", device.busNumber, device.deviceAddress);

        for (const auto& folder : asoundFolder.findChildFiles (juce::File::findDirectories, false, "card*"))
        {
            // Skips the four letters of "card", so "card2" gives 2; a folder whose rest is no
            // number is passed over.
            const auto number = TextNumbers::whole<int> (folder.getFileName().substring (4).toStdString());

            if (number && *number >= 0 && readDriverText (folder.getChildFile ("usbbus")).trim() == wanted)
                return *number;
        }

        return -1;
    }

    /** The monitoring unit's volume as the driver names it when it lists no units (no `usbmixer`
        file, or its header alone): "Mic" after a microphone's input terminal without a string,
        the terminal's string ("Microphone") with one. Its raw range is its dB range in the
        device's 1/256 dB, as the driver made it. */
    std::optional<UsbMixerControl> monitorVolumeByName (const juce::String& deviceName, int unit, int selector)
    {
        // The names below stand for this one unit and selector only; any other pair ends as
        // unsupported in send.
        if (unit != usbMonitorUnit || selector != usbFeatureVolumeSelector)
            return std::nullopt;

        snd_ctl_t* opened = nullptr;

        if (snd_ctl_open (&opened, deviceName.toRawUTF8(), 0) < 0)
            return std::nullopt;

        const std::unique_ptr<snd_ctl_t, decltype (&snd_ctl_close)> ctl (opened, snd_ctl_close);

        // The card's list gives each control its number, which reading a dB scale needs.
        snd_ctl_elem_list_t* list = nullptr;
        snd_ctl_elem_list_alloca (&list);

        // The first call has no room for entries and only learns their count; space is then made
        // for that many, and the second call below fills it.
        if (snd_ctl_elem_list (ctl.get(), list) < 0
            || snd_ctl_elem_list_alloc_space (list, snd_ctl_elem_list_get_count (list)) < 0)
            return std::nullopt;

        const std::unique_ptr<snd_ctl_elem_list_t, decltype (&snd_ctl_elem_list_free_space)> space (list, snd_ctl_elem_list_free_space);

        if (snd_ctl_elem_list (ctl.get(), list) < 0)
            return std::nullopt;

        for (const juce::String name : { "Mic Playback Volume", "Microphone Playback Volume" })
        {
            snd_ctl_elem_id_t* id = nullptr;
            // Memory from alloca is given back when the function returns, not at the end of a
            // round; with two names the loop takes little.
            snd_ctl_elem_id_alloca (&id);
            bool listed = false;

            for (unsigned int i = 0; i < snd_ctl_elem_list_get_used (list) && ! listed; ++i)
            {
                listed = snd_ctl_elem_list_get_interface (list, i) == SND_CTL_ELEM_IFACE_MIXER
                      && snd_ctl_elem_list_get_index (list, i) == 0 && name == snd_ctl_elem_list_get_name (list, i);

                if (listed)
                    snd_ctl_elem_list_get_id (list, i, id);
            }

            snd_ctl_elem_info_t* info = nullptr;
            snd_ctl_elem_info_alloca (&info);
            // If the name was not listed, id is still all zero here; the test below checks listed
            // first and so asks the card nothing with it.
            snd_ctl_elem_info_set_id (info, id);
            unsigned int tlv[64] {};
            long minimumCentiDb = 0, maximumCentiDb = 0;

            // A control without a readable dB range is no use, as the raw range is derived from
            // it; the next name is tried.
            if (! listed || snd_ctl_elem_info (ctl.get(), info) < 0 || ! snd_ctl_elem_info_is_tlv_readable (info)
                || snd_ctl_elem_tlv_read (ctl.get(), id, tlv, sizeof (tlv)) < 0
                || snd_tlv_get_dB_range (tlv, snd_ctl_elem_info_get_min (info), snd_ctl_elem_info_get_max (info), &minimumCentiDb, &maximumCentiDb) < 0)
                continue;

            UsbMixerControl control;
            control.unit = unit;
            control.name = name;
            control.selector = selector;
            control.channelMask = 0x3;
            control.channels = 2;
            control.valueType = "S16";
            // Hundredths of a dB to 1/256 dB: -6000 (-60 dB) becomes -15360. Multiplying first
            // keeps fractions: -50 becomes -128, where dividing first would give 0.
            control.minimum = (int) (minimumCentiDb * 256 / 100);
            control.maximum = (int) (maximumCentiDb * 256 / 100);
            control.minimumCentiDb = (int) minimumCentiDb;
            control.maximumCentiDb = (int) maximumCentiDb;
            return control;
        }

        return std::nullopt;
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

        // Only integer and switch controls are written, and the slot must lie within the control's
        // values: a count of 2 ends at slot 1.
        if ((type != SND_CTL_ELEM_TYPE_INTEGER && type != SND_CTL_ELEM_TYPE_BOOLEAN)
            || slot >= (int) snd_ctl_elem_info_get_count (info))
            return UsbStatus::unsupported;

        const auto isInteger = type == SND_CTL_ELEM_TYPE_INTEGER;
        // ALSA gives a range for integer controls only, so a switch gets 0 to 1 here.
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

        // ALSA returns 1 when the write changed the value and 0 when it was already so; only a
        // negative result is a failure.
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

        // Only the address has matched so far; the ids confirm that the card belongs to the same
        // device. Without a list there is nothing to compare and the address decides.
        if (mixer.has_value() && (mixer->vendorId != device.vendorId || mixer->productId != device.productId))
            return UsbStatus::notFound;

        // The driver lists the units of the device's audio control interface, the one the request
        // names; without the list (or with its header alone) the driver's names tell.
        const auto channel = request.wValue & 0xff;
        // High bytes carry unit and selector, low bytes interface and channel: wIndex 0x0500 is
        // unit 5 on interface 0, wValue 0x0201 is selector 2 on channel 1.
        const auto unit = request.wIndex >> 8, selector = request.wValue >> 8;
        const auto* control = mixer.has_value() ? UsbMixerMapping::findControl (mixer->controls, unit, selector, channel) : nullptr;
        // A list that has controls but not this one is taken at its word: nothing is looked up by
        // name and the request ends as unsupported.
        const auto named = control == nullptr && (! mixer.has_value() || mixer->controls.empty())
                         ? monitorVolumeByName (settings.controlDeviceForCard (card), unit, selector) : std::nullopt;

        if (named.has_value() && UsbMixerMapping::valueSlot (named->channelMask, channel) >= 0)
            control = &*named;

        if (control == nullptr || ! UsbMixerMapping::isCarried (*control))
            return UsbStatus::unsupported;

        const auto raw = UsbMixerMapping::rawValue (*control, static_cast<const uint8_t*> (request.pData), request.wLength);
        return writeControl (settings.controlDeviceForCard (card), *control, UsbMixerMapping::valueSlot (control->channelMask, channel), raw);
    }
}
