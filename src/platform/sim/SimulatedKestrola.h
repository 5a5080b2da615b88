#pragma once

#include "platform/MicrophoneIdentity.h"
#include "platform/Platform.h"

#include <memory>
#include <optional>
#include <thread>
#include <vector>

struct SimCore;

/** Where the simulated USB endpoint can be told to fail, each for its next use. */
enum class UsbFailurePoint
{
    masterPort,                ///< reaching the USB service
    plugIn,                    ///< creating the plug-in for a device
    deviceInterface,           ///< asking the plug-in for the device interface
    open,                      ///< opening the device
    noConfigurations,          ///< the device reports no configurations (the status is not used)
    configurationDescriptor,   ///< reading the first configuration descriptor
    setConfiguration,          ///< choosing the configuration
    controlRequest,            ///< a control request
    serviceRelease             ///< giving back a device reference
};

/** A control request as it reached the device, with its data stage and outcome. */
struct UsbControlRequest
{
    uint8_t requestType;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    std::vector<uint8_t> data;
    IOReturn status;
};

/** The bookkeeping of the simulated USB endpoint. */
struct UsbEndpointStats
{
    bool deviceOpen = false;
    uint8_t configuration = 0;       ///< 0 while not configured
    int liveInterfaces = 0;          ///< device interfaces not yet released
    int interfacesReleasedOpen = 0;  ///< interfaces released while their device was still open by them
    int heldServices = 0;            ///< device references handed out and not given back
    uint16_t monitorLevel[2] {};     ///< the last monitoring level set on channels 1 and 2
};

/** An answer to a power message. */
struct PowerAllowance
{
    PowerMessage message;
    intptr_t notificationId;
};

/** A microphone's state as a whole, for reports. */
struct SimSnapshot
{
    juce::String serial;
    juce::String portPath;
    juce::String identity;   ///< as the services report it while attached (see microphoneIdentity)
    bool attached = false;
    float inVolume[2] {};    ///< left, right (dB)
    float outVolume[3] {};   ///< master, left, right (dB)
    bool inMute = false;
    bool outMute = false;
    bool playThru = false;
    double rateIn = 0.0;
    double rateOut = 0.0;
    uint16_t monitorLevel[2] {};
    std::vector<UsbControlRequest> usbRequests;   ///< the latest SimCore::maxRecordedRequests, oldest first
    uint64_t usbRequestCount = 0;                 ///< every control request since the simulator started
    bool meterOpen = false;                       ///< while the level meters are open
    std::optional<float> signalIn[2], signalOut[2];   ///< the levels set (dBFS); none: the demo signal
};

/** One or more simulated Kestrolas and the services around them, behind all the platform interfaces.

    Each microphone has its own serial number and USB port, its own audio objects, USB endpoint
    and state; the functions below act on the first microphone unless given another's index
    (0 to getMicrophoneCount() - 1). The first one's audio objects are inputDeviceId and
    outputDeviceId, the next ones' follow them two by two.

    The audio service lists a built-in sound card and, while a microphone is attached, the
    microphone's input object (volume elements 1 and 2 over 0 to 34 dB, mute, play-through, data
    source) and output object (volume elements 0, 1 and 2 over -40 to 0 dB, mute). Each side runs
    at its own nominal rate, 44100 or 48000 Hz, or 32000 Hz through its physical format. Volumes
    outside the range are clamped as the hardware does. Property listeners are called on a thread
    of the simulator's own, with the changed addresses; a write that changes nothing notifies
    nobody.

    The level meters measure a signal of the simulator's own (see SimLevelMeters).

    The USB endpoint records every control request that reaches it and can be told to fail at
    each step. Presence and power messages are delivered on the message thread.

    Every member function is safe to call from any thread; the simulator never calls out while
    holding its own lock.
*/
class SimulatedKestrola final : public PlatformBackend
{
public:
    enum class Side
    {
        input,
        output
    };

    static constexpr AudioObjectID builtInDeviceId = 0x20;
    static constexpr AudioObjectID inputDeviceId = 0x40;
    static constexpr AudioObjectID outputDeviceId = 0x41;

    /** The most microphones one simulator holds. */
    static constexpr int maxMicrophones = 16;

    /** Makes microphones microphones (1 to maxMicrophones), all attached or all not. The serial
        numbers are KT2404000001, KT2404000002, ..., on ports 1-1, 1-2, ... */
    explicit SimulatedKestrola (bool attached = true, int microphones = 1);
    ~SimulatedKestrola() override;

    AudioObjects& audioObjects() override;
    UsbBus& usbBus() override;
    Presence& presence() override;
    Power& power() override;
    LevelMeters& levelMeters() override;

    /** notConnected while no microphone is attached, else ready: the simulated one always has
        its sound card and controls. */
    MicrophoneStatus microphoneStatus() override;

    /** Each microphone, plugged in or not, with its port and serial number; and the level
        meters' sound server, which is the simulator's own. */
    std::vector<TroubleshootingLine> troubleshootingLines() override;

    int getMicrophoneCount() const;

    /** The index of the microphone with this serial number, or -1. */
    int findMicrophone (const juce::String& serial) const;

    /** The serial number (empty: none) and the port a microphone reports from its next arrival on. */
    void setUsbPlace (const UsbPlace& place, int microphone = 0);

    /** The microphone arrives or goes: its audio objects at once, its USB device and presence
        through the message thread. Doing what is already done changes nothing. */
    void plug (int microphone = 0);
    void unplug (int microphone = 0);
    bool isAttached (int microphone = 0) const;

    /** Changes made elsewhere (system settings, another program, the device's own controls). */
    void setVolume (Side side, uint32_t element, float decibels, int microphone = 0);
    void setMute (Side side, bool muted, int microphone = 0);
    void setPlayThru (bool on, int microphone = 0);
    void setDataSource (uint32_t source, int microphone = 0);

    /** The peak level of the signal the microphone captures (input) or is played (output), in
        dBFS, as a steady tone; levels above 0 are taken as 0, at or below -200 as silence. */
    void setSignal (Side side, float leftDb, float rightDb, int microphone = 0);

    /** Sets a side's nominal rate as a change made elsewhere; false (nothing changes) when the side
        does not run at that rate. */
    bool setNominalRate (Side side, double hz, int microphone = 0);

    /** The rates a side accepts as a nominal rate (44100 and 48000 unless told otherwise). */
    void setSupportedNominalRates (Side side, std::vector<double> rates, int microphone = 0);

    /** The name and manufacturer both of the microphone's audio objects report. */
    void setAudioIdentity (const juce::String& name, const juce::String& manufacturer, int microphone = 0);

    /** Whether a side's audio object has streams in its direction. */
    void setStreams (Side side, bool present, int microphone = 0);

    /** After the next arrival, the microphone's audio objects are missing from this many device listings. */
    void hideAudioForListings (int listings, int microphone = 0);

    /** A microphone's input or output audio object (there while it is attached). */
    static AudioObjectID objectOf (Side side, int microphone);

    /** Adds another audio device to the system; returns its id. */
    AudioObjectID addAudioDevice (const juce::String& name, const juce::String& manufacturer, bool hasInput, bool hasOutput);

    /** How many times the list of devices was asked for. */
    int getDeviceListings() const;

    /** Property listeners currently registered. */
    int getListenerCount() const;

    /** Whether every property change made so far has reached the listeners that were registered
        when it was made: none is waiting, and no listener is being called. */
    bool allNotificationsDelivered() const;

    /** A failure of the microphone's USB endpoint; reaching the USB service (masterPort) is the first one's. */
    void failUsbNext (UsbFailurePoint point, IOReturn status = kIOReturnError, int microphone = 0);
    void setUsbReleaseNumber (uint16_t releaseNumber, int microphone = 0);
    std::vector<UsbControlRequest> getUsbRequests (int microphone = 0) const;
    UsbEndpointStats getUsbStats (int microphone = 0) const;

    /** What the microphone reports to the presence service (VendorID, ProductID and "Kestrola"
        unless told otherwise); its "SerialNumber" and "Identity" are added to them. */
    void setPresenceProperties (const juce::NamedValueSet& properties, int microphone = 0);

    /** Reports the arrival or removal of some other input device. */
    void reportOtherDevice (const juce::NamedValueSet& properties, bool arrived);

    /** The power messages of a sleep (can-sleep, will-sleep) and of a wake (will-power-on, has-powered-on). */
    void sleep();
    void wake();
    std::vector<PowerAllowance> getPowerAllowances() const;

    SimSnapshot getSnapshot (int microphone = 0) const;

private:
    void startNotifier();
    void stopNotifier();

    std::shared_ptr<SimCore> core;
    std::unique_ptr<AudioObjects> audio;
    std::unique_ptr<UsbBus> usb;
    std::unique_ptr<Presence> presenceService;
    std::unique_ptr<Power> powerService;
    std::unique_ptr<LevelMeters> meters;
    std::thread notifier;

    JUCE_DECLARE_NON_COPYABLE (SimulatedKestrola)
};
