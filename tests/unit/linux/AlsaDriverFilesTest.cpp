/*
 * Checks how the Linux USB audio driver's text and control names become values the program can
 * use. Mixer text goes through parseUsbMixerInfo, stream status text through
 * parseAlsaStreamStatus, and lists of control names through chooseAlsaControls, alone or with a
 * mixer list beside them. Missing or unusable input is expected to give an empty optional, an
 * absent role or a zero field instead of a guess. The tests share only constant text and small
 * helpers, so their order does not matter.
 */
#include "platform/linux/AlsaControlRoles.h"
#include "platform/linux/AlsaStreamStatus.h"
#include "platform/linux/UsbMixerInfo.h"
#include "fixtures/udev/KestrolaTestbed.h"

#include <gtest/gtest.h>

namespace
{
    using Role = AlsaControlRole;

    // Gives every name index 0 and keeps the order of the list, as if a card had one control of
    // each name.
    std::vector<AlsaControlName> namesOf (std::initializer_list<const char*> names)
    {
        std::vector<AlsaControlName> controls;

        for (auto* name : names)
            controls.push_back ({ name, 0 });

        return controls;
    }

    // Drops the control's index, so that a test compares names alone. A role that was not chosen
    // stays absent, so comparing whole maps also catches a role too many.
    std::map<Role, juce::String> nameOnly (const std::map<Role, AlsaControlName>& chosen)
    {
        std::map<Role, juce::String> names;

        for (auto& [role, control] : chosen)
            names[role] = control.name;

        return names;
    }

    // Playback runs and capture is stopped. The status test swaps "44100 Hz (0x2c.199a)" and
    // "Status: Running" for other text, so both must stay here letter for letter: a replace that
    // finds nothing returns the text unchanged, and the case would test 44100 Hz again.
    const juce::String runningPlayback =
        "Velt Audio Kestrola at usb-0000:00:14.0-1, full speed : USB Audio\n"
        "\n"
        "Playback:\n"
        "  Status: Running\n"
        "    Interface = 1\n"
        "    Altset = 1\n"
        "    Packet Size = 192\n"
        "    Momentary freq = 44100 Hz (0x2c.199a)\n"
        "  Interface 1\n"
        "    Altset 1\n"
        "    Format: S16_LE\n"
        "    Rates: 44100, 48000\n"
        "\n"
        "Capture:\n"
        "  Status: Stop\n"
        "  Interface 2\n"
        "    Altset 1\n"
        "    Rates: 44100, 48000\n";
}

TEST (UsbMixerInfo, ReadsTheIdentifiersAndEveryUnitsControlAsTheDriverListsThem)
{
    const auto info = parseUsbMixerInfo (KestrolaTestbed::usbMixerText (0x1209, 0x4b53));
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->vendorId, 0x1209);
    EXPECT_EQ (info->productId, 0x4b53);
    ASSERT_EQ (info->controls.size(), 6u);

    const auto* output = info->findByName ("PCM Playback Volume");
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->unit, 16);
    EXPECT_EQ (output->selector, usbFeatureVolumeSelector);
    EXPECT_EQ (output->channelMask, 3u);
    EXPECT_EQ (output->channels, 2);
    EXPECT_EQ (output->valueType, "S16");
    // The raw limits count 1/256 dB and the others hundredths of a dB: -10240 / 256 is -40 dB,
    // which is -4000.
    EXPECT_EQ (output->minimum, -10240);
    EXPECT_EQ (output->maximum, 0);
    EXPECT_EQ (output->minimumCentiDb, -4000);
    EXPECT_EQ (output->maximumCentiDb, 0);

    const auto* monitorMute = info->find (13, usbFeatureMuteSelector);
    ASSERT_NE (monitorMute, nullptr);
    EXPECT_EQ (monitorMute->name, "Mic Playback Switch");
    EXPECT_EQ (monitorMute->valueType, "INV_BOOLEAN");
    // Unit 13 has a mute but nothing under selector 3, so the lookup must match unit and selector
    // together.
    EXPECT_EQ (info->find (13, 3), nullptr);
}

TEST (UsbMixerInfo, TextWithoutAMixerHeaderIsNoMixerAndUnknownLinesAreSkipped)
{
    EXPECT_FALSE (parseUsbMixerInfo ("").has_value());
    // Well-formed unit and control lines do not make a mixer by themselves; the header line
    // decides.
    EXPECT_FALSE (parseUsbMixerInfo ("  Unit: 5\n    Control: name=\"Mic Capture Volume\", index=0\n").has_value());

    const auto info = parseUsbMixerInfo ("USB Mixer: usb_id=0x046d0825, ctrlif=0, ctlerr=0\n"
                                         "  Unit: 2\n"
                                         "    Something new: x=1\n"
                                         "    Info: id=2, control=2, cmask=0x0, channels=1, type=\"S16\"\n"
                                         "    Volume: min=1536, max=6144, dBmin=600, dBmax=2400\n");
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->vendorId, 0x046d);
    // The unit has no Control line, so its entry keeps an empty name. The unknown line neither
    // ends the unit nor loses the Volume line after it.
    ASSERT_EQ (info->controls.size(), 1u);
    EXPECT_EQ (info->controls[0].name, "");
    EXPECT_EQ (info->controls[0].minimum, 1536);
    EXPECT_EQ (info->controls[0].minimumCentiDb, 600);

    // Numbers past their field's range are no number, not the number they wrap round to.
    const auto wrapped = parseUsbMixerInfo ("USB Mixer: usb_id=0x1046d0825, ctrlif=0, ctlerr=0\n"
                                            "  Unit: 4294967301\n"
                                            "    Volume: min=-4294967295, max=6144, dBmin=-1200, dBmax=2400\n");
    // Cut to 32 bits, 0x1046d0825 would become 0x046d0825, unit 4294967301 would become 5 and the
    // minimum -4294967295 would become 1. Each is expected as 0 instead, while the good numbers on
    // the same Volume line are still read.
    ASSERT_TRUE (wrapped.has_value());
    EXPECT_EQ (wrapped->vendorId, 0);
    ASSERT_EQ (wrapped->controls.size(), 1u);
    EXPECT_EQ (wrapped->controls[0].unit, 0);
    EXPECT_EQ (wrapped->controls[0].minimum, 0);
    EXPECT_EQ (wrapped->controls[0].maximum, 6144);
    EXPECT_EQ (wrapped->controls[0].minimumCentiDb, -1200);
}

TEST (AlsaControlRoles, WithoutDescriptorsTheDriversGenericNamesGiveEveryRole)
{
    const auto chosen = chooseAlsaControls (namesOf ({ "Mic Capture Volume", "Mic Capture Switch", "Mic Playback Volume", "Mic Playback Switch",
                                                       "PCM Playback Volume", "PCM Playback Switch", "PCM Capture Source" }), nullptr, nullptr);

    // Seven names give six roles: "Mic Playback Volume" appears in none, and comparing the whole
    // map fails if it is given one.
    const std::map<Role, juce::String> expected {
        { Role::captureVolume, "Mic Capture Volume" }, { Role::captureSwitch, "Mic Capture Switch" },
        { Role::playbackVolume, "PCM Playback Volume" }, { Role::playbackSwitch, "PCM Playback Switch" },
        { Role::monitorSwitch, "Mic Playback Switch" }, { Role::captureSource, "PCM Capture Source" },
    };
    EXPECT_EQ (nameOnly (chosen), expected);
}

TEST (AlsaControlRoles, WithoutDescriptorsRenamedUnitsAreFoundByTheirEndingAndBesideTheirVolume)
{
    // A device that names its units itself: the capture unit "Kestrola Gain", the output "Phones".
    const auto names = namesOf ({ "Kestrola Gain Capture Volume", "Kestrola Gain Capture Switch",
                                  "Phones Playback Volume", "Phones Mute Playback Switch", "Speaker Playback Volume" });
    // Both entries carry unit 5. That shared unit is what ties the switch to the volume, since one
    // name begins with "Phones" and the other with "Speaker".
    UsbMixerInfo mixer;
    mixer.controls.push_back ({ 5, "Speaker Playback Volume", 0, usbFeatureVolumeSelector });
    mixer.controls.push_back ({ 5, "Phones Mute Playback Switch", 0, usbFeatureMuteSelector });

    std::map<Role, AlsaControlSource> sources;
    const auto withMixer = nameOnly (chooseAlsaControls (names, &mixer, nullptr, &sources));
    EXPECT_EQ (withMixer.at (Role::captureVolume), "Kestrola Gain Capture Volume");
    EXPECT_EQ (withMixer.at (Role::captureSwitch), "Kestrola Gain Capture Switch");
    EXPECT_EQ (withMixer.at (Role::playbackVolume), "Speaker Playback Volume");
    EXPECT_EQ (withMixer.at (Role::playbackSwitch), "Phones Mute Playback Switch");

    // Only the switch found beside its volume owes its choice to the driver's list.
    const std::map<Role, AlsaControlSource> expectedSources {
        { Role::captureVolume, AlsaControlSource::names }, { Role::captureSwitch, AlsaControlSource::names },
        { Role::playbackVolume, AlsaControlSource::names }, { Role::playbackSwitch, AlsaControlSource::mixerList },
    };
    EXPECT_EQ (sources, expectedSources);

    // Without the driver's list the output switch is not guessed; two capture volumes are not either.
    EXPECT_EQ (chooseAlsaControls (names, nullptr, nullptr).count (Role::playbackSwitch), 0u);
    EXPECT_EQ (chooseAlsaControls (namesOf ({ "A Capture Volume", "B Capture Volume" }), nullptr, nullptr).count (Role::captureVolume), 0u);
}

TEST (AlsaStreamStatus, ARunningStreamGivesItsMeasuredRateTakenToTheNearestStandardRate)
{
    struct Case { const char* momentary; std::optional<double> rate; };
    // 47996 is 4 Hz from 48000 and is taken to it, while 45000 is 900 Hz from 44100 and stays as
    // measured.
    const Case cases[] {
        { "44100 Hz (0x2c.199a)", 44100.0 },
        { "47996 Hz (0x2f.ffbf)", 48000.0 },   // an asynchronous device a little slow
        { "45000 Hz (0x2d.0000)", 45000.0 },   // too far from any standard rate to be one
        { "0 Hz (0x0.0000)", std::nullopt },   // no rate, and no measurement that is one
        { "-48000 Hz", std::nullopt },
        { "inf Hz", std::nullopt },
        { "1e999 Hz", std::nullopt },
        { "1E6666666666 Hz", std::nullopt },   // an exponent past any integer type
        { "nan Hz", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto rates = parseAlsaStreamStatus (runningPlayback.replace ("44100 Hz (0x2c.199a)", c.momentary));
        EXPECT_EQ (rates.playback, c.rate) << c.momentary;
        // Capture is stopped in each case, and the rates its altset lists must not pass for a
        // measured one.
        EXPECT_FALSE (rates.capture.has_value());
    }

    // The Momentary freq line is still in this text; the status alone makes the rate absent.
    const auto stopped = parseAlsaStreamStatus (runningPlayback.replace ("Status: Running", "Status: Stop"));
    EXPECT_FALSE (stopped.playback.has_value());
}
