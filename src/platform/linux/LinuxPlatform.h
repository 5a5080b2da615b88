#pragma once

#include "platform/Platform.h"
#include "platform/linux/AlsaAudioObjects.h"
#include "platform/linux/CardControlsCheck.h"
#include "platform/linux/LinuxTroubleshooting.h"
#include "platform/linux/LogindPower.h"
#include "platform/linux/SoundServerLevelMeters.h"
#include "platform/linux/UdevPresence.h"
#include "platform/linux/usb/LibusbUsbBus.h"

/** The real services of a Linux desktop: the ALSA cards as audio devices, udev for the
    microphone's presence, systemd-logind for sleep and wake, libusb (or the usb-audio driver's own control) for the
    monitoring level, the sound server (PipeWire, or PulseAudio) for the level meters. */
class LinuxPlatform final : public PlatformBackend
{
public:
    LinuxPlatform() = default;

    AudioObjects& audioObjects() override   { return audio; }
    UsbBus& usbBus() override               { return usb; }
    Presence& presence() override           { return presenceService; }
    Power& power() override                 { return powerService; }
    LevelMeters& levelMeters() override     { return meters; }
    MicrophoneStatus microphoneStatus() override   { return presenceService.currentStatus(); }
    std::vector<TroubleshootingLine> troubleshootingLines() override   { return LinuxTroubleshooting::report (audio); }

private:
    AlsaAudioObjects audio;
    LibusbUsbBus usb;
    UdevPresence presenceService { cardControlsCheck (audio) };   // made after audio and ended before it
    LogindPower powerService;
    SoundServerLevelMeters meters { [] (AudioObjectID object)
    {
        return object >= AlsaAudioObjects::firstCardObject ? (int) (object - AlsaAudioObjects::firstCardObject) : -1;
    } };

    JUCE_DECLARE_NON_COPYABLE (LinuxPlatform)
};
