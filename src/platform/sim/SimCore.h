#pragma once

#include "platform/PeakWake.h"

#include "platform/MicrophoneIdentity.h"
#include "platform/sim/SimulatedKestrola.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

/** Another audio device of the system, such as the built-in sound card. */
struct SimAudioDevice
{
    AudioObjectID id;
    juce::String name;
    juce::String manufacturer;
    bool hasInput;
    bool hasOutput;
};

/** One side (input or output object) of the microphone. */
struct SimSide
{
    float volume[3] {};   ///< elements 0 (output only), 1 and 2, in dB
    bool mute = false;
    double rate = 48000.0;
    std::vector<double> supportedRates { 44100.0, 48000.0 };
    bool streams = true;
};

struct SimListener
{
    AudioObjectID object;
    AudioObjectPropertyAddress address;
    AudioObjectPropertyListenerProc proc;
    void* clientData;
};

struct SimNotification
{
    AudioObjectID object;
    std::vector<AudioObjectPropertyAddress> addresses;
};

struct SimUsbRegistration
{
    UsbNotificationCallback callback = nullptr;
    void* refCon = nullptr;
    int32_t vendorId = 0;
    int32_t productId = 0;
    std::shared_ptr<UsbIterator> iterator;
};

struct SimPresenceRegistration
{
    PresenceCallback matching = nullptr;
    PresenceCallback removal = nullptr;
    void* context = nullptr;
};

struct SimPowerRegistration
{
    PowerCallback callback = nullptr;
    void* context = nullptr;
};

/** One simulated microphone: where it sits on the USB, its two audio objects and their state,
    its USB endpoint and what it reports to the presence service. */
struct SimMicrophone
{
    UsbPlace place;
    AudioObjectID inputId = 0;
    AudioObjectID outputId = 0;

    bool attached = false;
    SimSide sides[2];
    bool playThru = false;
    uint32_t dataSource = fourCharCode ("imic");
    juce::String audioName;
    juce::String audioManufacturer;
    int hiddenListings = 0;
    int listingsSincePlug = 0;

    /** The signal's peak level in dBFS per side (input, output) and channel, once set; until
        then the demo signal. */
    std::optional<float> signalDb[2][2];

    UsbService service = 0;           ///< the device reference while attached, else 0
    uint16_t releaseNumber = 0;
    const void* openedBy = nullptr;   ///< the interface holding the device open, kept past a removal until it closes
    UsbService openedService = 0;
    std::map<UsbFailurePoint, IOReturn> usbFailures;
    /** The latest control requests, oldest first: a simulator that runs for days (a soak test)
        keeps only these. */
    static constexpr size_t maxRecordedRequests = 1000;
    std::vector<UsbControlRequest> usbRequests;
    uint64_t usbRequestCount = 0;
    UsbEndpointStats usbStats;

    juce::NamedValueSet presenceProperties;

    /** Takes a failure planned for this point, if there is one. */
    bool takeFailure (UsbFailurePoint point, IOReturn& status);
};

/** The simulator's whole state. Every field is guarded by lock; the member functions expect the
    caller to hold it. Nothing is ever called out of the simulator while it is held. */
struct SimCore
{
    using Side = SimulatedKestrola::Side;

    static constexpr PowerConnection powerConnection = 0x5e01;

    mutable std::mutex lock;
    std::condition_variable notificationsWaiting;
    std::atomic<bool> alive { true };
    bool stopping = false;

    /** The microphones, the first one always there (attached or not). */
    std::vector<SimMicrophone> microphones;
    int listings = 0;
    std::vector<SimAudioDevice> otherDevices;
    AudioObjectID nextDeviceId = 0x60;
    std::vector<SimListener> listeners;

    /** Levels at or below this many dBFS are silence. */
    static constexpr float silenceDb = -200.0f;
    static constexpr size_t maxRecordedRequests = SimMicrophone::maxRecordedRequests;
    /** The microphone the level meters measure, while they are open. */
    std::optional<size_t> meteredMicrophone;
    /** The wake the meters' owner asked for while they rest; called without the lock. */
    PeakWake meterWake;
    std::deque<SimNotification> notifications;
    bool delivering = false;   ///< the notifier is calling listeners with a notification taken off the queue

    UsbService nextService = 0x1000;
    /** Which microphone each device reference ever handed out belongs to: a reference outlives the removal. */
    std::map<UsbService, size_t> serviceOwners;
    SimUsbRegistration usbRegistrations[2];

    SimPresenceRegistration presenceRegistration;

    SimPowerRegistration powerRegistration;
    intptr_t nextPowerNotification = 1;
    std::map<intptr_t, PowerMessage> pendingPowerMessages;
    std::vector<PowerAllowance> powerAllowances;

    static SimSide& side (SimMicrophone& m, Side s)                   { return m.sides[s == Side::input ? 0 : 1]; }
    static const SimSide& side (const SimMicrophone& m, Side s)       { return m.sides[s == Side::input ? 0 : 1]; }
    static AudioObjectID objectOf (const SimMicrophone& m, Side s)    { return s == Side::input ? m.inputId : m.outputId; }
    static uint32_t scopeOf (Side s)         { return s == Side::input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput; }
    static float minimumDb (Side s)          { return s == Side::input ? 0.0f : -40.0f; }
    static float maximumDb (Side s)          { return s == Side::input ? 34.0f : 0.0f; }
    static bool hasVolumeElement (Side s, uint32_t element)   { return element == 1 || element == 2 || (s == Side::output && element == 0); }

    /** The microphone an audio object belongs to, while that microphone is attached, and the side. */
    SimMicrophone* microphoneOf (AudioObjectID object, Side& s);
    const SimMicrophone* microphoneOf (AudioObjectID object, Side& s) const;

    /** The microphone a device reference was handed out for. */
    SimMicrophone* ownerOf (UsbService service);

    /** The microphone's identity among those attached now. */
    juce::String identityOf (const SimMicrophone& m) const;

    /** What the microphone reports to the presence service, with its identity among those attached now. */
    juce::NamedValueSet presenceOf (const SimMicrophone& m) const;

    /** Queues a notification for the listener thread; only while the microphone is attached. */
    void notify (const SimMicrophone& m, AudioObjectID object, std::vector<AudioObjectPropertyAddress> addresses);

    void changeVolume (SimMicrophone& m, Side s, uint32_t element, float decibels);
    void changeMute (SimMicrophone& m, Side s, bool muted);
    void changePlayThru (SimMicrophone& m, bool on);
    void changeDataSource (SimMicrophone& m, uint32_t source);
    OSStatus changeNominalRate (SimMicrophone& m, Side s, double hz);
    OSStatus changePhysicalFormat (SimMicrophone& m, Side s, const AudioStreamBasicDescription& format);

    /** Runs f on the message thread, unless the simulator is gone by then. */
    static void post (const std::shared_ptr<SimCore>& core, std::function<void (SimCore&)> f);
};
