/*
 * Keeps one pointer to the backend in use and passes each Platform call on to it. The pointer
 * starts at a built-in backend whose services answer as if the hardware were missing, so callers
 * get a valid reference even with nothing installed. ScopedPlatform swaps the pointer and puts the
 * old one back when it ends.
 */
#include "platform/Platform.h"

#include <atomic>

namespace
{
    // Fails with one fixed status and leaves the caller's size, value and text untouched, so the
    // status has to be checked before they are used.
    struct AbsentAudioObjects final : AudioObjects
    {
        OSStatus getPropertyDataSize (AudioObjectID, const AudioObjectPropertyAddress&, uint32_t&) override                 { return kAudioHardwareBadObjectError; }
        OSStatus getPropertyData (AudioObjectID, const AudioObjectPropertyAddress&, uint32_t&, void*) override              { return kAudioHardwareBadObjectError; }
        OSStatus getStringPropertyData (AudioObjectID, const AudioObjectPropertyAddress&, juce::String&) override           { return kAudioHardwareBadObjectError; }
        OSStatus setPropertyData (AudioObjectID, const AudioObjectPropertyAddress&, uint32_t, const void*) override         { return kAudioHardwareBadObjectError; }
        OSStatus addPropertyListener (AudioObjectID, const AudioObjectPropertyAddress&,
                                      AudioObjectPropertyListenerProc, void*) override                                      { return kAudioHardwareBadObjectError; }
    };

    struct AbsentUsbBus final : UsbBus
    {
        IOReturn openMasterPort() override    { return kIOReturnNoDevice; }
        void releaseMasterPort() override     {}

        std::shared_ptr<UsbIterator> addMatchingNotification (UsbNotification, int32_t, int32_t, UsbNotificationCallback, void*) override
        {
            // An empty iterator rather than a null pointer: its first next() gives 0, so a loop
            // over the devices ends at once.
            return std::make_shared<UsbIterator>();
        }

        IOReturn createPlugIn (UsbService, std::unique_ptr<UsbPlugIn>&) override   { return kIOReturnNoDevice; }
        IOReturn releaseService (UsbService) override                               { return kIOReturnNoDevice; }
    };

    struct AbsentPresence final : Presence
    {
        void registerDeviceCallbacks (int32_t, int32_t, PresenceCallback, PresenceCallback, void*) override {}
    };

    struct AbsentPower final : Power
    {
        // 0 is the interface's value for no registration.
        PowerConnection registerForSystemPower (void*, PowerCallback) override   { return 0; }
        IOReturn allowPowerChange (PowerConnection, intptr_t) override           { return kIOReturnError; }
    };

    struct AbsentLevelMeters final : LevelMeters
    {
        bool openMeters (AudioObjectID, AudioObjectID) override   { return false; }
        void closeMeters() override         {}
        MeterPeaks takePeaks() override     { return {}; }
    };

    // Shared by the backends that do not override levelMeters(); it holds no state, so they cannot
    // disturb each other through it.
    AbsentLevelMeters absentLevelMeters;

    struct AbsentBackend final : PlatformBackend
    {
        AudioObjects& audioObjects() override   { return audio; }
        UsbBus& usbBus() override               { return usb; }
        Presence& presence() override           { return presenceService; }
        Power& power() override                 { return powerService; }

        AbsentAudioObjects audio;
        AbsentUsbBus usb;
        AbsentPresence presenceService;
        AbsentPower powerService;
    };

    AbsentBackend absentBackend;
    // Atomic because other threads may load it while the message thread installs or removes a
    // backend.
    std::atomic<PlatformBackend*> installedBackend { &absentBackend };
}

LevelMeters& PlatformBackend::levelMeters()
{
    return absentLevelMeters;
}

MicrophoneStatus PlatformBackend::microphoneStatus()
{
    return MicrophoneStatus::notConnected;
}

std::vector<TroubleshootingLine> PlatformBackend::troubleshootingLines()
{
    return { { false, "No system service here looks for the microphone", {} } };
}

namespace Platform
{
    // The pointer is loaded anew at each call, but the returned reference stays tied to the
    // backend of that moment; one kept across a ScopedPlatform change still reaches the earlier
    // backend.
    AudioObjects& audioObjects()    { return installedBackend.load()->audioObjects(); }
    UsbBus& usbBus()                { return installedBackend.load()->usbBus(); }
    Presence& presence()            { return installedBackend.load()->presence(); }
    Power& power()                  { return installedBackend.load()->power(); }
    LevelMeters& levelMeters()      { return installedBackend.load()->levelMeters(); }
    MicrophoneStatus microphoneStatus() { return installedBackend.load()->microphoneStatus(); }
    std::vector<TroubleshootingLine> troubleshootingLines() { return installedBackend.load()->troubleshootingLines(); }
}

ScopedPlatform::ScopedPlatform (PlatformBackend& backend)
    : previous (installedBackend.exchange (&backend))
{
}

// Puts back what its own constructor found, whatever is installed now, so nested objects must end
// in reverse order: with B installed over A, B ends first and restores A.
ScopedPlatform::~ScopedPlatform()
{
    installedBackend.store (previous);
}
