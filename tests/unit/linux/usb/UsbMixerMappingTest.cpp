/*
 * Checks how the parts of a USB audio control request become a write to an ALSA mixer control. One
 * test finds the control for a unit, selector and channel; the others work out which of a
 * control's values belongs to the channel, what number the request's bytes hold, and which ALSA
 * step is nearest to it. Each test runs a table of cases through one UsbMixerMapping function, and
 * only the lookup needs a parsed mixer listing.
 */
#include "platform/linux/usb/UsbMixerMapping.h"

#include "fixtures/udev/KestrolaTestbed.h"

#include <BuildConstants.h>
#include <gtest/gtest.h>

namespace
{
    UsbMixerControl control (const char* type, int minimum, int maximum)
    {
        UsbMixerControl c;
        c.valueType = type;
        c.minimum = minimum;
        c.maximum = maximum;
        return c;
    }
}

TEST (UsbMixerMapping, AChannelIsTheValueOfItsPlaceAmongTheControlsChannels)
{
    // Bit n - 1 of the mask stands for channel n, and the slot counts the set bits below it: 0x5
    // holds channels 1 and 3, so channel 3 is slot 1. A channel that is not in the mask gives -1,
    // as does 33, which lies beyond the mask's 32 bits. Channel 0 has a slot only when the mask is
    // empty.
    struct Case { uint32_t mask; int channel; int slot; };
    const Case cases[] {
        { 0x3, 1, 0 }, { 0x3, 2, 1 }, { 0x2, 2, 0 }, { 0x5, 3, 1 },
        { 0x2, 1, -1 }, { 0x3, 3, -1 }, { 0x3, 33, -1 },
        { 0x0, 0, 0 }, { 0x0, 1, -1 }, { 0x3, 0, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UsbMixerMapping::valueSlot (c.mask, c.channel), c.slot) << "mask " << c.mask << ", channel " << c.channel;
}

TEST (UsbMixerMapping, TheRequestsBytesAreReadAsTheControlsType)
{
    // The low byte comes first, so 0x00, 0x16 is 0x1600, or 5632. The type decides the sign:
    // 0xffc0 is -64 as S16 and 65472 as U16.
    struct Case { const char* type; std::vector<uint8_t> bytes; int raw; };
    const Case cases[] {
        { "S16", { 0x00, 0x16 }, 5632 },
        { "S16", { 0xc0, 0xff }, -64 },
        { "U16", { 0xc0, 0xff }, 65472 },
        { "S8",  { 0xff }, -1 },
        { "U8",  { 0xff }, 255 },
        { "BOOLEAN", { 0x01 }, 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UsbMixerMapping::rawValue (control (c.type, 0, 0), c.bytes.data(), (int) c.bytes.size()), c.raw) << c.type;
}

TEST (UsbMixerMapping, TheValueSentIsTheNearestTheControlCanExpress)
{
    struct Case { UsbMixerControl control; long alsaMinimum, alsaMaximum; int raw; long expected; };
    const auto monitor = control ("S16", 0, 5632);       // 88 steps of 64 (0.25 dB)
    const auto output = control ("S16", -10240, 0);      // 160 steps of 64
    const auto coarse = control ("U16", 0, 100);         // a resolution of 3 gives 34 steps

    // Halves round up: 95 / 64 is 1.48 and gives step 1, while 96 / 64 is 1.5 and gives 2. Raw
    // values outside the range are clamped. For the coarse control step 33 is 99 and step 34 would
    // be 102, above the maximum of 100, so 99 and 100 both give 33. The result counts from the
    // ALSA minimum: 10 + 2 is 12.
    const Case cases[] {
        { monitor, 0, 88, 0, 0 },
        { monitor, 0, 88, 5632, 88 },
        { monitor, 0, 88, 64, 1 },
        { monitor, 0, 88, 95, 1 },
        { monitor, 0, 88, 96, 2 },
        { monitor, 0, 88, 100, 2 },
        { monitor, 0, 88, 6000, 88 },
        { monitor, 0, 88, -5, 0 },
        { output, 0, 160, -10240, 0 },
        { output, 0, 160, -64, 159 },
        { output, 0, 160, 0, 160 },
        { coarse, 0, 34, 99, 33 },
        { coarse, 0, 34, 100, 33 },
        { monitor, 10, 98, 5632, 98 },
        { monitor, 10, 98, 96, 12 },
        { monitor, 5, 5, 5632, 5 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UsbMixerMapping::controlValueFor (c.control, c.alsaMinimum, c.alsaMaximum, c.raw), c.expected)
            << "raw range " << c.control.minimum << ".." << c.control.maximum << ", ALSA range "
            << c.alsaMinimum << ".." << c.alsaMaximum << ", raw " << c.raw;
}

TEST (UsbMixerMapping, FindsTheControlForTheUnitSelectorAndChannel)
{
    const auto mixer = parseUsbMixerInfo (KestrolaTestbed::usbMixerText (BuildConstants::usbVendorId, BuildConstants::usbProductId));
    ASSERT_TRUE (mixer.has_value());

    struct Case { int unit, selector, channel; const char* name; };
    // The switch has only channel 0, so asking it for channel 1 finds nothing, just as an absent
    // channel 3 or unit 14 does.
    const Case cases[] {
        { 13, 2, 1, "Mic Playback Volume" },
        { 13, 2, 2, "Mic Playback Volume" },
        { 10, 2, 2, "Mic Capture Volume" },
        { 13, 1, 0, "Mic Playback Switch" },
        { 13, 2, 3, nullptr },
        { 13, 1, 1, nullptr },
        { 14, 2, 1, nullptr },
    };

    for (const auto& c : cases)
    {
        const auto* found = UsbMixerMapping::findControl (mixer->controls, c.unit, c.selector, c.channel);
        // No control found and no control expected both become an empty string, so a null result
        // is compared as text and not read through.
        EXPECT_EQ (found != nullptr ? found->name.toStdString() : std::string(), c.name != nullptr ? c.name : "")
            << "unit " << c.unit << ", selector " << c.selector << ", channel " << c.channel;
    }
}
