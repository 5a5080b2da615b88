#pragma once

#include "platform/TroubleshootingLine.h"
#include "platform/linux/AlsaAudioObjects.h"

#include <vector>

/** What the Linux backend sees of the microphone, one fact a line: for each microphone attached,
    its USB device, the driver holding its audio control interface, its sound card and whether
    this user may open the card's control device, the control each of the panel's parts uses and
    what settled it, and this user's access to its USB node (which the monitoring level needs
    while no driver holds the microphone); then the udev rule, the level meters' sound server and
    the rate service. Everything comes from sysfs, udev, the card's control device and what the
    audio service already knows: nothing waits on a server or a device. */
namespace LinuxTroubleshooting
{
    /** Where the report looks. */
    struct Places
    {
        std::vector<juce::File> ruleFolders;   ///< the folders udev reads rules from
        juce::File usbNodes;                   ///< the USB device nodes' folder, "/dev/bus/usb"
        juce::String pipeWireRemote;           ///< empty for the usual server (see SoundServerLink)
        juce::String pulseAudioServer;         ///< empty for the usual server (see SoundServerLink)
    };

    /** The system's own places and the usual servers. */
    Places systemPlaces();

    std::vector<TroubleshootingLine> report (AlsaAudioObjects& audio, const Places& places = systemPlaces());
}
