/*
 * Checks that driver text containing bytes that are not valid UTF-8 still becomes a valid string,
 * first on the conversion alone and then through the two file readers. The second test writes such
 * files into a temporary card folder and expects the numbers around the bad bytes to survive.
 */
#include "platform/linux/DriverText.h"
#include "platform/linux/AlsaStreamStatus.h"
#include "platform/linux/UsbMixerInfo.h"

#include <gtest/gtest.h>

namespace
{
    // Returns void because a fatal assertion needs that; a failure ends this helper but not the
    // test that called it.
    void writeBytes (const juce::File& file, const std::string& bytes)
    {
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }
}

TEST (DriverText, ValidTextIsKeptAndAnyOtherBytesBecomeAsciiWithoutReadingPastTheirEnd)
{
    struct Case { std::string bytes; juce::String text; };
    // Each bad byte becomes one question mark. The case with an embedded zero passes its length, 7
    // + 1 + 8 = 16, since a plain literal would already end at the zero; the converted text stops
    // there.
    const Case cases[] {
        { "Mic Capture Volume\n", "Mic Capture Volume\n" },
        { "Mikrof\xc3\xb3n Capture Volume", juce::String::fromUTF8 ("Mikrof\xc3\xb3n Capture Volume") },
        { "usb_id=0x046d0825, \xff\xff", "usb_id=0x046d0825, ??" },
        { "Playback:\n  S\x05\x61\x8c", "Playback:\n  S\x05\x61?" },   // a lead byte with nothing after it
        { "ab\xe5\xe5", "ab??" },
        { std::string ("001/002\0trailing", 16), "001/002" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        // A copy of exactly that length, so that a read past it is caught by the sanitizers.
        const std::vector<char> bytes (c.bytes.begin(), c.bytes.end());
        const auto text = driverText (bytes.data(), bytes.size());
        EXPECT_EQ (text, c.text) << c.bytes;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()));
    }
}

TEST (DriverText, DriverFilesWithBytesThatAreNotTextStillGiveWhatTheirTextSays)
{
    // Used for its unique path, at which a folder is made instead of a file.
    juce::TemporaryFile folder;
    const auto card = folder.getFile();
    ASSERT_TRUE (card.createDirectory());

    const std::string mixerText = "USB Mixer: usb_id=0x12094b53, ctrlif=0, ctlerr=0\n"
                                  "Card: Velt \xff\xfe Kestrola\n"
                                  "  Unit: 10\n"
                                  "    Control: name=\"Mic Capture Volume\", index=0\n"
                                  "    Info: id=10, control=2, cmask=0x3, channels=2, type=\"S16\"\n"
                                  "    Volume: min=0, max=8704, dBmin=0, dBmax=3400 \xf0";
    writeBytes (card.getChildFile ("usbmixer"), mixerText);
    const auto mixer = readUsbMixerInfo (card);
    ASSERT_TRUE (mixer.has_value());
    EXPECT_EQ (mixer->vendorId, 0x1209);
    EXPECT_EQ (mixer->productId, 0x4b53);
    ASSERT_NE (mixer->find (10, 2), nullptr);
    EXPECT_EQ (mixer->find (10, 2)->maximum, 8704);

    // The last byte starts a multi-byte character that the file does not finish, directly after
    // the rate that must still be read.
    writeBytes (card.getChildFile ("stream0"), "Velt \xc3 Kestrola\n\nPlayback:\n  Status: Running\n"
                                               "    Momentary freq = 48000 Hz (0x30.0000)\xe5");
    EXPECT_EQ (readAlsaStreamRates (card).playback, 48000.0);
    // The folder has files in it, which the temporary file's own deletion would not remove.
    card.deleteRecursively();
}
