/*
 * Parses the text the usb-audio driver prints about a card's mixer into a list of controls. The
 * parser is a small state machine over trimmed lines: the mixer header creates the result, a unit
 * line opens a new control, and the control, info and volume lines after it fill in the control
 * opened last. Fields are picked out by key, and a missing or unreadable number becomes 0 rather
 * than failing the parse.
 */
#include "platform/linux/UsbMixerInfo.h"

#include "platform/TextNumbers.h"
#include "platform/linux/DriverText.h"

namespace
{
    /** The value after "key=" in a line of comma-separated fields, without quotes; empty when absent. */
    juce::String field (const juce::String& line, const juce::String& key)
    {
        // The key must start a field, so that "min" does not find the end of "dBmin".
        auto start = line.indexOf (key + "=");

        // Looking for "min" in "dBmin=-100, min=-5" first hits offset 2, where 'B' comes before
        // it; the search goes on to offset 12, which follows a space and counts.
        while (start > 0 && line[start - 1] != ' ' && line[start - 1] != ',')
            start = line.indexOf (start + 1, key + "=");

        if (start < 0)
            return {};

        const auto value = line.substring (start + key.length() + 1);

        // A quoted value runs to its closing quote, so commas inside a control's name stay part of
        // it.
        if (value.startsWithChar ('"'))
            return value.substring (1).upToFirstOccurrenceOf ("\"", false, false);

        return value.upToFirstOccurrenceOf (",", false, false).trim();
    }

    /** A field's number as the driver prints it (decimal, or hexadecimal after "0x"); 0 when
        the field is missing or holds no number that fits. */
    int number (const juce::String& text)
    {
        // Hexadecimal is read unsigned and then cast, so a mask with its top bit set still fits:
        // 0xffffffff passes through int as -1 and comes back whole when the caller casts it to
        // uint32_t.
        if (text.startsWithIgnoreCase ("0x"))
            return (int) TextNumbers::whole<uint32_t> (text.substring (2).toStdString(), 16).value_or (0);

        return TextNumbers::whole<int> (text.toStdString()).value_or (0);
    }
}

// ALSA lets several controls share a name and tells them apart by index, hence the check for index
// 0.
const UsbMixerControl* UsbMixerInfo::findByName (const juce::String& controlName) const
{
    for (auto& control : controls)
        if (control.index == 0 && control.name == controlName)
            return &control;

    return nullptr;
}

const UsbMixerControl* UsbMixerInfo::find (int unit, int selector) const
{
    for (auto& control : controls)
        if (control.unit == unit && control.selector == selector)
            return &control;

    return nullptr;
}

std::optional<UsbMixerInfo> parseUsbMixerInfo (const juce::String& text)
{
    std::optional<UsbMixerInfo> info;

    for (const auto& rawLine : juce::StringArray::fromLines (text))
    {
        const auto line = rawLine.trim();

        if (line.startsWith ("USB Mixer:"))
        {
            // The driver prints the identifiers as one word: vendor in the high half.
            const auto usbId = TextNumbers::whole<uint32_t> (field (line, "usb_id").substring (2).toStdString(), 16).value_or (0);
            // The word 0x12345678 splits into vendor 0x1234 and product 0x5678. A further header
            // line would start over with an empty control list.
            info = UsbMixerInfo { (uint16_t) (usbId >> 16), (uint16_t) (usbId & 0xffff), {} };
            continue;
        }

        // Anything before the header is skipped, so text without one returns nothing.
        if (! info)
            continue;

        if (line.startsWith ("Unit:"))
        {
            info->controls.push_back ({});
            info->controls.back().unit = number (line.fromFirstOccurrenceOf (":", false, false).trim());
            continue;
        }

        // Detail lines need a unit line before them; without this check back() would be called on
        // an empty vector.
        if (info->controls.empty())
            continue;

        // The reference is taken afresh for each line because adding a control may move the
        // vector's storage.
        auto& control = info->controls.back();

        if (line.startsWith ("Control:"))
        {
            control.name = field (line, "name");
            // The index is looked for only after the name's closing quote, so a name that itself
            // contains "index=" cannot be mistaken for the field.
            control.index = number (field (line.fromLastOccurrenceOf ("\"", false, false), "index"));
        }
        else if (line.startsWith ("Info:"))
        {
            control.selector = number (field (line, "control"));
            control.channelMask = (uint32_t) number (field (line, "cmask"));
            control.channels = number (field (line, "channels"));
            control.valueType = field (line, "type");
        }
        else if (line.startsWith ("Volume:"))
        {
            control.minimum = number (field (line, "min"));
            control.maximum = number (field (line, "max"));
            control.minimumCentiDb = number (field (line, "dBmin"));
            control.maximumCentiDb = number (field (line, "dBmax"));
        }
    }

    return info;
}

std::optional<UsbMixerInfo> readUsbMixerInfo (const juce::File& cardFolder)
{
    const auto file = cardFolder.getChildFile ("usbmixer");

    if (! file.existsAsFile())
        return std::nullopt;

    return parseUsbMixerInfo (readDriverText (file));
}
