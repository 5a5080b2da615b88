#pragma once

#include "platform/AudioObjects.h"
#include "platform/LevelMeters.h"
#include "platform/MicrophoneStatus.h"
#include "platform/Power.h"
#include "platform/Presence.h"
#include "platform/TroubleshootingLine.h"
#include "platform/UsbBus.h"

/** One implementation of the operating-system services the device code uses. */
class PlatformBackend
{
public:
    virtual ~PlatformBackend() = default;

    virtual AudioObjects& audioObjects() = 0;
    virtual UsbBus& usbBus() = 0;
    virtual Presence& presence() = 0;
    virtual Power& power() = 0;

    /** The level meters; a backend without them has none to open. */
    virtual LevelMeters& levelMeters();

    /** What the backend sees of the microphone now, for a panel that shows none. A backend
        that cannot tell more answers notConnected. Call on the message thread. */
    virtual MicrophoneStatus microphoneStatus();

    /** What the backend sees of the microphone and of the services the panel uses, one fact a
        line, for a user looking for what is wrong. A backend that knows nothing of them says so
        in one line. Reads what the system shows now and never waits on a server or a device.
        Call on the message thread, or before the message loop runs. */
    virtual std::vector<TroubleshootingLine> troubleshootingLines();
};

/** The services of the installed backend. While none is installed they behave like a system
    without the device: every audio object and the USB service are missing, and no presence or
    power message ever comes. Safe to call from any thread. */
namespace Platform
{
    AudioObjects& audioObjects();
    UsbBus& usbBus();
    Presence& presence();
    Power& power();
    LevelMeters& levelMeters();
    MicrophoneStatus microphoneStatus();
    std::vector<TroubleshootingLine> troubleshootingLines();
}

/** Installs a backend for the lifetime of this object and then restores the one before it.
    Install and remove on the message thread; the backend must outlive this object. */
class ScopedPlatform
{
public:
    explicit ScopedPlatform (PlatformBackend& backend);
    ~ScopedPlatform();

private:
    PlatformBackend* previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedPlatform)
};
