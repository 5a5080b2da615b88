/*
 * Puts the ALSA, libusb and udev services behind the PlatformBackend accessors, so a test runs the
 * backend's own code against whatever its testbed has plugged in; only power is a stub, whose
 * registration returns 0 and whose answers fail.
 */
#pragma once

#include "platform/Platform.h"
#include "platform/linux/AlsaAudioObjects.h"
#include "platform/linux/CardControlsCheck.h"
#include "platform/linux/UdevPresence.h"
#include "platform/linux/usb/LibusbUsbBus.h"

/** The Linux backend's services over the testbed, wired as the real backend wires them, without
    a sound server or logind. */
struct LinuxServices final : PlatformBackend
{
    struct NoPower final : Power
    {
        PowerConnection registerForSystemPower (void*, PowerCallback) override   { return 0; }
        IOReturn allowPowerChange (PowerConnection, intptr_t) override           { return kIOReturnError; }
    };

    AudioObjects& audioObjects() override   { return audio; }
    UsbBus& usbBus() override               { return usb; }
    Presence& presence() override           { return presenceService; }
    Power& power() override                 { return powerService; }
    MicrophoneStatus microphoneStatus() override   { return presenceService.currentStatus(); }

    AlsaAudioObjects audio { juce::File ("/proc/asound"), "kestrola-no-sound-server" };
    LibusbUsbBus usb;
    /* Built from audio, so it must stay declared below it: members are initialised in declaration
       order and destroyed in reverse. */
    UdevPresence presenceService { cardControlsCheck (audio) };
    NoPower powerService;
};
