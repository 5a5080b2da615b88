/*
 * Builds the troubleshooting report as a flat list of lines, each holding whether the fact is in
 * order, the fact itself and a remedy, which may be empty. The report function gathers the facts
 * for each attached microphone and hands them to small helpers that word one line each; what one
 * step finds decides later ones, as the card's access decides whether its controls are listed.
 * Lines about the udev rule, the sound server and the rate service follow once, with or without a
 * microphone. The helpers keep no state between calls.
 */
#include "platform/linux/LinuxTroubleshooting.h"

#include "platform/FileDescriptor.h"
#include "platform/linux/SoundServerLink.h"
#include "platform/linux/UsbDevicePlaces.h"
#include "platform/linux/UsbSoundCard.h"
#include "platform/linux/usb/SysfsDriverLinks.h"

#include <BuildConstants.h>
#include <algorithm>
#include <cerrno>
#include <libudev.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    using Line = TroubleshootingLine;
    using Role = AlsaControlRole;

    // Four lower-case digits, as USB ids are usually written: 0x46d gives "046d". The mask drops
    // the sign bits of a negative int, which would otherwise print as eight digits.
    juce::String hex4 (int value)
    {
        return juce::String::toHexString (value & 0xffff).paddedLeft ('0', 4);
    }

    // Shared by the USB node line and the rule line, so that both give the same advice.
    juce::String ruleRemedy()
    {
        return "Install the panel's package (or run sudo cmake --install build in its sources), then plug the microphone in again";
    }

    Line usbDeviceLine (const SysfsUsbDevice& device)
    {
        return { true, "USB device " + hex4 (device.vendorId) + ":" + hex4 (device.productId) + " on bus " + juce::String (device.busNumber)
                           + " at address " + juce::String (device.deviceAddress) + ", port " + device.place.portPath + ", "
                           + (device.place.serial.isNotEmpty() ? "serial " + device.place.serial : juce::String ("no serial number")),
                 {} };
    }

    // An empty name means that no driver is bound to the interface; that is the only case with a
    // remedy.
    Line driverLine (const juce::String& driver)
    {
        if (driver.isNotEmpty())
            return { true, "Driver " + driver + " holds its audio control interface", {} };

        return { false, "No driver holds its audio control interface", "Load the sound driver: sudo modprobe snd-usb-audio" };
    }

    // The missing card is dealt with before the access value is looked at, because the caller
    // passes notYet for it as well. From there on the card number is zero or more and can go into
    // the device name: card 1 gives /dev/snd/controlC1.
    Line cardLine (int card, UsbSoundCard::Access access)
    {
        if (card < 0)
            return { false, "No sound card for it yet", "Wait for the sound driver; if the card stays away, plug the microphone in again" };

        const auto fact = "Sound card " + juce::String (card) + ", control device /dev/snd/controlC" + juce::String (card);

        switch (access)
        {
            case UsbSoundCard::Access::opens:
                return { true, fact + ": this user may open it", {} };

            case UsbSoundCard::Access::refused:
                return { false, fact + ": this user may not open it",
                         "Use the panel as the user logged in at the computer, or join the \"audio\" group" };

            // Leaves the switch for the last return, which marks the line as not in order but
            // offers no remedy.
            case UsbSoundCard::Access::notYet:
                break;
        }

        return { false, fact + ": it does not answer yet", {} };
    }

    juce::String sourceText (AlsaControlSource source)
    {
        switch (source)
        {
            case AlsaControlSource::descriptors:   return "from the descriptors and the driver's usbmixer list";
            case AlsaControlSource::mixerList:     return "from the driver's usbmixer list";
            case AlsaControlSource::names:         return "by its name";
        }

        // Reached only by a value that is none of the enumerators above; a new source needs its
        // own case, or its line ends without saying where the control came from.
        return {};
    }

    // Decides the remedy for a missing part: a role in this list keeps the panel from showing the
    // microphone at all, another role does not.
    bool isFaderOrMute (Role role)
    {
        return std::find (std::begin (alsaFaderAndMuteRoles), std::end (alsaFaderAndMuteRoles), role) != std::end (alsaFaderAndMuteRoles);
    }

    /** The card's controls that play no part, quoted: what a bug report needs to tell them apart. */
    juce::String untakenControls (const AlsaCardControls& controls)
    {
        juce::StringArray untaken;

        for (const auto& control : controls.names)
        {
            // Looks for the control object among the chosen ones and not for its name, since two
            // controls may share a name and differ in index.
            const auto taken = std::any_of (controls.choices.begin(), controls.choices.end(),
                                            [&] (const auto& choice) { return choice.second.control == control; });

            // The index is printed only when it is not 0. Two controls named "Mic" with indexes 0
            // and 1 come out as "Mic", "Mic" (index 1).
            if (! taken)
                untaken.add ("\"" + control.name + "\"" + (control.index != 0 ? " (index " + juce::String (control.index) + ")" : juce::String()));
        }

        return untaken.isEmpty() ? juce::String ("none") : untaken.joinIntoString (", ");
    }

    /** A line for each of the panel's parts, and for the input source when the card has one.
        A part without a control says why; then the card's other controls are listed. */
    void addRoleLines (std::vector<Line>& lines, const std::optional<AlsaCardControls>& controls)
    {
        // Having no controls yet differs from having controls with none matched, so this ends with
        // one line instead of reporting each part as missing.
        if (! controls)
        {
            lines.push_back ({ false, "Its controls: the card is not open yet", {} });
            return;
        }

        const auto& choices = controls->choices;
        bool anyMissing = false;

        // The order here is the order of the lines in the report. A role left out of this list is
        // never reported, even when it has a choice.
        for (const auto role : { Role::captureVolume, Role::captureSwitch, Role::playbackVolume, Role::playbackSwitch,
                                 Role::monitorSwitch, Role::captureSource })
        {
            const auto fact = "Control for " + alsaControlRolePart (role) + ": ";

            if (const auto found = choices.find (role); found != choices.end())
            {
                lines.push_back ({ true, fact + "\"" + found->second.control.name + "\", " + sourceText (found->second.source), {} });
            }
            else if (role != Role::captureSource)
            {
                // Set only for parts the panel needs. A card without an input source gets no line
                // for it, and that alone does not bring on the list of other controls.
                anyMissing = true;
                lines.push_back ({ false, fact + "none found (" + alsaMissingRoleReason (controls->basis) + ")",
                                   isFaderOrMute (role) ? "Without it the panel shows no microphone: send this report with a bug report"
                                                        : "Send this report with a bug report" });
            }
        }

        // A fact for the bug report, not a fault: most cards have controls the panel has no part for.
        if (anyMissing)
            lines.push_back ({ true, "Its card's other controls, which play no part: " + untakenControls (*controls), {} });
    }

    // Missing access is a fault only while no driver holds the microphone; with a driver the same
    // fact is reported as being in order.
    Line usbNodeLine (const SysfsUsbDevice& device, const juce::File& nodes, bool driverHolds)
    {
        // Device nodes are named with three digits for both bus and address: bus 1, address 7 is
        // 001/007 under the nodes folder.
        const auto node = nodes.getChildFile (juce::String (device.busNumber).paddedLeft ('0', 3))
                              .getChildFile (juce::String (device.deviceAddress).paddedLeft ('0', 3));
        const auto fact = "USB node " + node.getFullPathName() + ": ";

        // Asks for the permissions without opening the node, so the device is not touched. Both
        // reading and writing must be allowed.
        if (::access (node.getFullPathName().toRawUTF8(), R_OK | W_OK) == 0)
            return { true, fact + "this user may read and write it (the monitoring level without the driver)", {} };

        // errno still belongs to the access call above; a call placed between the two could change
        // it and give the wrong reason.
        const auto why = errno == ENOENT ? juce::String ("it is not there") : juce::String ("this user may not read and write it");

        if (driverHolds)
            return { true, fact + why + ", which matters only without the driver", {} };

        return { false, fact + why + ", and without the driver the monitoring level needs it", ruleRemedy() };
    }

    // Stops at the first folder that holds the rule file, so a copy in a later folder goes
    // unmentioned. The failure line names all the folders, which by then have each been looked in.
    Line ruleLine (const std::vector<juce::File>& folders)
    {
        const juce::String name (BuildConstants::udevRuleFile);
        juce::StringArray looked;

        for (const auto& folder : folders)
        {
            if (const auto rule = folder.getChildFile (name); rule.existsAsFile())
                return { true, "udev rule " + rule.getFullPathName() + " is installed", {} };

            looked.add (folder.getFullPathName());
        }

        return { false, "udev rule " + name + " is not installed (looked in " + looked.joinIntoString (", ") + ")", ruleRemedy() };
    }

    // False for an empty File, for a path that cannot be examined and for something there that is
    // not a socket. stat follows symbolic links, so a link to a socket counts.
    bool isSocket (const juce::File& file)
    {
        struct stat info {};
        return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISSOCK (info.st_mode);
    }

    /** Whether a server listens on the socket: a server killed leaves its socket behind, and a
        connection to it is refused at once. The connection is not waited for (one that a
        stopped server has not taken yet counts as heard) and is closed again straight away. */
    bool listensOn (const juce::File& socketFile)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = socketFile.getFullPathName().toStdString();

        // A path as long as the field is refused too, because one byte must stay for the closing
        // NUL. The zeroed address already supplies that byte after the copy.
        if (path.size() >= sizeof (address.sun_path))
            return false;

        std::copy (path.begin(), path.end(), address.sun_path);
        const FileDescriptor fd (::socket (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));

        if (! fd.isValid())
            return false;

        // A pending connection or a full queue still means that somebody listens; a refusal gives
        // false. errno is read before fd goes out of scope, as closing the descriptor could change
        // it.
        return ::connect (fd.get(), reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0
            || errno == EINPROGRESS || errno == EAGAIN;
    }

    Line soundServerLine (const LinuxTroubleshooting::Places& places)
    {
        // In the order the meters try them: PipeWire's own way first.
        const std::pair<const char*, juce::File> servers[] {
            { "PipeWire", SoundServerLink::pipeWireSocket (places.pipeWireRemote) },
            { "PulseAudio", SoundServerLink::pulseAudioSocket (places.pulseAudioServer) },
        };
        // Collects sockets that exist but that nobody answers on, to tell a server that ended from
        // one that never ran.
        juce::StringArray leftBehind;

        for (const auto& [name, socket] : servers)
        {
            // A path without a socket is passed over and not noted as left behind, so it cannot
            // appear in the failure line.
            if (! isSocket (socket))
                continue;

            if (listensOn (socket))
                return { true, "Sound server for the level meters: " + juce::String (name) + " (" + socket.getFullPathName() + ")", {} };

            // The search goes on after a dead socket: with PipeWire's left behind and PulseAudio
            // listening, the line reports PulseAudio and is in order.
            leftBehind.add (socket.getFullPathName());
        }

        if (! leftBehind.isEmpty())
            return { false, "Sound server for the level meters: none (nobody listens on " + leftBehind.joinIntoString (" or ") + ", left by a server that ended)",
                     "Start PipeWire or PulseAudio again; the meters show once one runs" };

        return { false, "Sound server for the level meters: none (neither PipeWire's nor PulseAudio's socket is there)",
                 "Start PipeWire or PulseAudio; the meters show once one runs" };
    }

    // Having a rate at all is the sign that PipeWire answers. The rate is rounded to whole hertz
    // for the text.
    Line rateLine (AlsaAudioObjects& audio)
    {
        if (const auto rate = audio.soundServerRate())
            return { true, "Rate service: PipeWire, which opens the microphone at " + juce::String (juce::roundToInt (*rate)) + " Hz", {} };

        return { false, "Rate service: none (PipeWire does not answer), so the program that opens the microphone chooses its rate",
                 "Start PipeWire to choose the rate in the panel" };
    }
}

LinuxTroubleshooting::Places LinuxTroubleshooting::systemPlaces()
{
    // The rule folders are searched in this order, with the administrator's own under /etc first.
    // The two empty strings stand for the usual servers.
    return { { juce::File ("/etc/udev/rules.d"), juce::File ("/usr/local/lib/udev/rules.d"),
               juce::File ("/usr/lib/udev/rules.d"), juce::File ("/lib/udev/rules.d") },
             juce::File ("/dev/bus/usb"), {}, {} };
}

std::vector<TroubleshootingLine> LinuxTroubleshooting::report (AlsaAudioObjects& audio, const Places& places)
{
    std::vector<Line> lines;
    // May be null when udev cannot be set up, hence the test before it is released. The context
    // must last until the loop is done, since each device's card is looked up with it.
    auto* context = udev_new();
    const auto devices = UsbDevicePlaces::attached (context, (uint16_t) BuildConstants::usbVendorId, (uint16_t) BuildConstants::usbProductId);

    if (devices.empty())
        lines.push_back ({ false, "No USB device " + hex4 (BuildConstants::usbVendorId) + ":" + hex4 (BuildConstants::usbProductId)
                                      + " is attached", "Plug the microphone in" });

    for (const auto& device : devices)
    {
        const auto driver = SysfsDriverLinks::audioControlDriver (juce::File (device.syspath));
        const auto card = UsbSoundCard::indexUnder (context, device.syspath);
        // The card is tried only when there is one, so a negative index never reaches tryOpening.
        const auto access = card >= 0 ? UsbSoundCard::tryOpening (card) : UsbSoundCard::Access::notYet;

        lines.push_back (usbDeviceLine (device));
        lines.push_back (driverLine (driver));
        lines.push_back (cardLine (card, access));

        // With a card that does not open, the card line has already said why, and lines about its
        // controls would add nothing.
        if (access == UsbSoundCard::Access::opens)
            addRoleLines (lines, audio.cardControls (card));

        // Whether a driver was found above is passed on here, so the driver must be looked up
        // before this line is made.
        lines.push_back (usbNodeLine (device, places.usbNodes, driver.isNotEmpty()));
    }

    if (context != nullptr)
        udev_unref (context);

    // From here on the lines concern the computer and not a microphone, so they come once, after
    // all devices.
    lines.push_back (ruleLine (places.ruleFolders));
    lines.push_back (soundServerLine (places));
    lines.push_back (rateLine (audio));
    return lines;
}
