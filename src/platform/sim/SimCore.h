#pragma once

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

    bool attached = false;
    SimSide sides[2];
    bool playThru = false;
    uint32_t dataSource = fourCharCode ("imic");
    juce::String audioName;
    juce::String audioManufacturer;
    int hiddenListings = 0;
    int listingsSincePlug = 0;
    int listings = 0;
    std::vector<SimAudioDevice> otherDevices;
    AudioObjectID nextDeviceId = 0x60;
    std::vector<SimListener> listeners;

    /** Levels at or below this many dBFS are silence. */
    static constexpr float silenceDb = -200.0f;
    /** The signal's peak level in dBFS per side (input, output) and channel, once set; until
        then the demo signal. */
    std::optional<float> signalDb[2][2];
    bool meterOpen = false;
    std::deque<SimNotification> notifications;
    bool delivering = false;   ///< the notifier is calling listeners with a notification taken off the queue

    UsbService microphoneService = 0;
    UsbService nextService = 0x1000;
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
    SimUsbRegistration usbRegistrations[2];

    juce::NamedValueSet presenceProperties;
    SimPresenceRegistration presenceRegistration;

    SimPowerRegistration powerRegistration;
    intptr_t nextPowerNotification = 1;
    std::map<intptr_t, PowerMessage> pendingPowerMessages;
    std::vector<PowerAllowance> powerAllowances;

    static SimSide& side (SimCore& core, Side s)                   { return core.sides[s == Side::input ? 0 : 1]; }
    static const SimSide& side (const SimCore& core, Side s)       { return core.sides[s == Side::input ? 0 : 1]; }
    static AudioObjectID objectOf (Side s)   { return s == Side::input ? SimulatedKestrola::inputDeviceId : SimulatedKestrola::outputDeviceId; }
    static uint32_t scopeOf (Side s)         { return s == Side::input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput; }
    static float minimumDb (Side s)          { return s == Side::input ? 0.0f : -40.0f; }
    static float maximumDb (Side s)          { return s == Side::input ? 34.0f : 0.0f; }
    static bool hasVolumeElement (Side s, uint32_t element)   { return element == 1 || element == 2 || (s == Side::output && element == 0); }

    /** Takes a failure planned for this point, if there is one. */
    bool takeFailure (UsbFailurePoint point, IOReturn& status);

    /** Queues a notification for the listener thread; only while the microphone is attached. */
    void notify (AudioObjectID object, std::vector<AudioObjectPropertyAddress> addresses);

    void changeVolume (Side s, uint32_t element, float decibels);
    void changeMute (Side s, bool muted);
    void changePlayThru (bool on);
    void changeDataSource (uint32_t source);
    OSStatus changeNominalRate (Side s, double hz);
    OSStatus changePhysicalFormat (Side s, const AudioStreamBasicDescription& format);

    /** Runs f on the message thread, unless the simulator is gone by then. */
    static void post (const std::shared_ptr<SimCore>& core, std::function<void (SimCore&)> f);
};
