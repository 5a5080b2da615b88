#include "platform/linux/AlsaControlRoles.h"
#include "fixtures/udev/KestrolaTestbed.h"

#include <BuildConstants.h>
#include <functional>
#include <set>
#include <gtest/gtest.h>

namespace
{
    using Role = AlsaControlRole;

    struct Device
    {
        std::vector<AlsaControlName> controls;
        std::optional<UsbMixerInfo> mixer;
        std::optional<UsbAudioTopology> topology;
    };

    /** What the panel reads of a microphone in this naming: its card's controls, its `usbmixer`
        list (the driver's text, with a rename applied when given) and its descriptors. */
    Device deviceOf (KestrolaNaming naming, const std::string& renamedFrom = {}, const std::string& renamedTo = {})
    {
        Device device;
        auto mixerText = juce::String (KestrolaTestbed::usbMixerText (0x1209, 0x4b53, naming));

        for (auto& c : kestrolaControls (naming))
            device.controls.push_back ({ juce::String (c.name).replace (renamedFrom, renamedTo), 0 });

        if (! renamedFrom.empty())
            mixerText = mixerText.replace (renamedFrom, renamedTo);

        device.mixer = parseUsbMixerInfo (mixerText);
        const auto bytes = kestrolaDescriptors (naming, 0x1209, 0x4b53);
        device.topology = parseUsbAudioTopology (bytes.data(), bytes.size());
        return device;
    }

    std::map<Role, juce::String> chosenNames (const Device& device)
    {
        std::map<Role, juce::String> names;

        for (auto& [role, control] : chooseAlsaControls (device.controls, device.mixer ? &*device.mixer : nullptr,
                                                         device.topology ? &*device.topology : nullptr))
            names[role] = control.name + (control.index != 0 ? "#" + juce::String (control.index) : juce::String());

        return names;
    }

    std::map<Role, juce::String> expectedFor (const KestrolaRoleNames& names)
    {
        return { { Role::captureVolume, names.inputVolume }, { Role::captureSwitch, names.inputMute },
                 { Role::playbackVolume, names.outputVolume }, { Role::playbackSwitch, names.outputMute },
                 { Role::monitorSwitch, names.monitorSwitch } };
    }
}

TEST (UsbAudioTopology, ReadsTheTerminalsAndUnitsOfTheAudioControlInterface)
{
    const auto bytes = kestrolaDescriptors (KestrolaNaming::pcmAndHeadphones, 0x1209, 0x4b53);
    const auto topology = parseUsbAudioTopology (bytes.data(), bytes.size());
    ASSERT_TRUE (topology.has_value());
    EXPECT_EQ (topology->controlInterface, 0);

    const auto* monitor = topology->find (13);
    ASSERT_NE (monitor, nullptr);
    EXPECT_EQ (monitor->kind, UsbAudioEntity::Kind::featureUnit);
    EXPECT_EQ (monitor->sources, std::vector<int> { 1 });
    EXPECT_TRUE (monitor->hasControl (1));
    EXPECT_TRUE (monitor->hasControl (2));
    EXPECT_FALSE (monitor->hasControl (3));

    // Selectors a bitmap cannot hold are no controls, even with every bit set.
    UsbAudioEntity everything;
    everything.masterControls = 0xffffffffu;
    EXPECT_TRUE (everything.hasControl (32));

    for (const int selector : { 0, -1, 33, 64 })
        EXPECT_FALSE (everything.hasControl (selector)) << selector;

    const auto* mixer = topology->find (14);
    ASSERT_NE (mixer, nullptr);
    EXPECT_EQ (mixer->kind, UsbAudioEntity::Kind::mixerUnit);
    EXPECT_EQ (mixer->sources, (std::vector<int> { 15, 13 }));

    // From the headphones back to the USB streaming input, through the mixer and past unit 15.
    std::vector<int> path;

    for (auto* entity : topology->pathBetween (2, 17))
        path.push_back (entity->id);

    EXPECT_EQ (path, (std::vector<int> { 17, 16, 14, 15, 2 }));
    EXPECT_TRUE (topology->pathBetween (2, 11).empty());
}

TEST (UsbAudioTopology, TruncatedOrCorruptDescriptorsNeverReadPastTheirEnd)
{
    const auto bytes = kestrolaDescriptors (KestrolaNaming::named, 0x1209, 0x4b53);

    for (size_t length = 0; length <= bytes.size(); ++length)
    {
        // A copy of exactly that length, so that a read past it is caught by the sanitizers.
        const std::vector<uint8_t> cut (bytes.begin(), bytes.begin() + (std::ptrdiff_t) length);
        const auto topology = parseUsbAudioTopology (cut.data(), cut.size());

        if (topology)
        {
            for (auto& entity : topology->entities)
                EXPECT_LE (entity.sources.size(), 2u);
        }
    }

    auto looping = bytes;

    // A feature unit that names itself as its source, and a zero length in the middle.
    for (size_t at = 18; at + 4 < looping.size(); at += looping[at])
        if (looping[at + 1] == 0x24 && looping[at + 2] == 0x06 && looping[at + 3] == 13)
            looping[at + 4] = 13;

    const auto topology = parseUsbAudioTopology (looping.data(), looping.size());
    ASSERT_TRUE (topology.has_value());
    EXPECT_TRUE (topology->pathBetween (1, 13).empty());

    auto zero = bytes;
    zero[18 + 9 + 9] = 0;
    EXPECT_NO_FATAL_FAILURE (parseUsbAudioTopology (zero.data(), zero.size()));
}

TEST (AlsaControlRoles, EveryNamingOfTheMicrophoneGivesEachRoleItsUnitsControl)
{
    for (auto naming : { KestrolaNaming::plain, KestrolaNaming::named, KestrolaNaming::pcmAndHeadphones, KestrolaNaming::capsuleAndPhones })
        EXPECT_EQ (chosenNames (deviceOf (naming)), expectedFor (kestrolaRoleNames (naming))) << (int) naming;
}

TEST (AlsaControlRoles, AQuirkThatRenamesTheMonitoringUnitChangesNothing)
{
    // The driver's quirk tables may give a unit's controls any name, without " Playback".
    const auto device = deviceOf (KestrolaNaming::plain, "Mic Playback", "Sidetone");
    auto expected = expectedFor (kestrolaRoleNames (KestrolaNaming::plain));
    expected[Role::monitorSwitch] = "Sidetone Switch";
    EXPECT_EQ (chosenNames (device), expected);
}

TEST (AlsaControlRoles, ASecondControlOfTheSameNameIsToldApartByItsIndex)
{
    // Two units named alike: the driver gives the later one index 1, and the usbmixer list says which.
    auto device = deviceOf (KestrolaNaming::pcmAndHeadphones, "Headphone Playback", "PCM Playback");
    std::set<juce::String> seen;

    for (auto& control : device.controls)
        if (! seen.insert (control.name).second)
            control.index = 1;

    for (auto& listed : device.mixer->controls)
        if (listed.unit == 16)
            listed.index = 1;

    const auto chosen = chosenNames (device);
    EXPECT_EQ (chosen.at (Role::playbackVolume), "PCM Playback Volume#1");
    EXPECT_EQ (chosen.at (Role::playbackSwitch), "PCM Playback Switch#1");
}

TEST (AlsaControlRoles, AListThatMapsNothingIsNoListAndTheDriversNamesSettleEveryRole)
{
    // What a card may offer besides its controls: the driver's usbmixer list (missing on older
    // kernels and with some quirks, empty, or its header alone) and the device's descriptors.
    struct List { const char* what; std::function<std::optional<UsbMixerInfo> (const Device&)> make; };
    const List lists[] {
        { "no usbmixer",       [] (const Device&) { return std::optional<UsbMixerInfo>(); } },
        { "empty usbmixer",    [] (const Device&) { return parseUsbMixerInfo (""); } },
        { "header only",       [] (const Device& d) { auto header = d.mixer; header->controls.clear(); return header; } },
        { "another card's",    [] (const Device&) { return parseUsbMixerInfo (KestrolaTestbed::usbMixerText (0x046d, 0x0825)); } },
    };

    // With both a "PCM" and a "Headphone" output level, the names alone must still find the one
    // after the monitor mixer: the output terminal's name, which the driver gives the unit nearest it.
    for (auto naming : { KestrolaNaming::plain, KestrolaNaming::named, KestrolaNaming::pcmAndHeadphones })
    {
        for (const auto& list : lists)
        {
            for (const bool descriptors : { true, false })
            {
                auto device = deviceOf (naming);
                device.mixer = list.make (device);

                if (! descriptors)
                    device.topology.reset();

                EXPECT_EQ (chosenNames (device), expectedFor (kestrolaRoleNames (naming)))
                    << "naming " << (int) naming << ", " << list.what << (descriptors ? ", with descriptors" : ", without descriptors");
            }
        }
    }
}

TEST (AlsaControlRoles, AUnitWithoutAControlOnTheCardLeavesOnlyThatRoleWithout)
{
    // The driver made no control for the headphones' mute (a failed read at probe, for instance):
    // the PCM mute before the monitor mixer would not silence what the user hears, so it is not taken.
    auto device = deviceOf (KestrolaNaming::pcmAndHeadphones);
    std::erase (device.controls, AlsaControlName { "Headphone Playback Switch", 0 });

    auto expected = expectedFor (kestrolaRoleNames (KestrolaNaming::pcmAndHeadphones));
    expected.erase (Role::playbackSwitch);
    EXPECT_EQ (chosenNames (device), expected);
}

TEST (AlsaControlRoles, TerminalStringsOfTheMakersOwnLeaveTheNamesOnlyTheInput)
{
    // "Capsule Capture Volume" is the card's one capture volume, found by its ending, and its
    // mute by its ending or beside it in the list; "Phones Playback ..." and "Capsule Playback
    // Switch" are none of the driver's names for a terminal type, which only the descriptors
    // with the list tell apart.
    const auto names = kestrolaRoleNames (KestrolaNaming::capsuleAndPhones);
    const std::map<Role, juce::String> inputOnly { { Role::captureVolume, names.inputVolume }, { Role::captureSwitch, names.inputMute } };

    struct Case { const char* what; bool list; bool descriptors; };

    for (const auto& c : { Case { "no usbmixer, no descriptors", false, false }, Case { "no usbmixer, with descriptors", false, true },
                           Case { "usbmixer, no descriptors", true, false } })
    {
        auto device = deviceOf (KestrolaNaming::capsuleAndPhones);

        if (! c.list)
            device.mixer.reset();

        if (! c.descriptors)
            device.topology.reset();

        EXPECT_EQ (chosenNames (device), inputOnly) << c.what;
    }
}

TEST (AlsaControlRoles, APlaybackEndingNamesTheOutputOnlyWhereNothingElseCouldBeIt)
{
    // The names alone, as on a kernel without the usbmixer list and without descriptors.
    struct Case { const char* what; std::vector<const char*> controls; std::map<Role, juce::String> expected; };
    const Case cases[] {
        { "the gadget's units, each named after its own string",
          { "Capture Volume Capture Volume", "Capture Volume Capture Switch", "Playback Volume Playback Volume", "Playback Volume Playback Switch" },
          { { Role::captureVolume, "Capture Volume Capture Volume" }, { Role::captureSwitch, "Capture Volume Capture Switch" },
            { Role::playbackVolume, "Playback Volume Playback Volume" }, { Role::playbackSwitch, "Playback Volume Playback Switch" } } },
        // Two controls end so: which one the user hears, only the descriptors could tell.
        { "two playback volumes of strings of their own",
          { "Capsule Capture Volume", "Capsule Playback Volume", "Phones Playback Volume", "Phones Playback Switch" },
          { { Role::captureVolume, "Capsule Capture Volume" } } },
        // The monitoring's own name is never taken for the output's.
        { "the monitoring alone ends so",
          { "Capsule Capture Volume", "Mic Playback Volume", "Mic Playback Switch" },
          { { Role::captureVolume, "Capsule Capture Volume" }, { Role::monitorSwitch, "Mic Playback Switch" } } },
        { "the capture unit's own playback path",
          { "Kestrola Gain Capture Volume", "Kestrola Gain Playback Volume", "Kestrola Gain Playback Switch" },
          { { Role::captureVolume, "Kestrola Gain Capture Volume" } } },
        // A switch of another unit than the volume's is not the output's mute.
        { "a playback switch named after another unit",
          { "Capture Volume Capture Volume", "Out Playback Volume", "Phones Playback Switch" },
          { { Role::captureVolume, "Capture Volume Capture Volume" }, { Role::playbackVolume, "Out Playback Volume" } } },
    };

    for (const auto& c : cases)
    {
        Device device;

        for (auto* name : c.controls)
            device.controls.push_back ({ name, 0 });

        EXPECT_EQ (chosenNames (device), c.expected) << c.what;
    }
}
