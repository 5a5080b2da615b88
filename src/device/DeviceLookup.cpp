/*
 * Finds the audio objects of the microphone to show and announces them once both sides are known.
 * plugCallback makes the first pass at once and, if a side is missing, leaves a timer to repeat
 * it. Each pass lists the matching devices, picks one microphone among them and stores its objects
 * in gInAudioObjectID and gOutAudioObjectID. The ids stay set between passes, so the two sides may
 * be found in different ones. chooseMicrophone therefore clears them before it starts over, as the
 * old ids would otherwise count as found.
 */
#include "device/DeviceLookup.h"
#include "device/DevicePropertyListener.h"
#include "device/Microphones.h"
#include "device/RegisterDeviceCallBacks.h"
#include "device/UsbControlChannel.h"

#include <juce_events/juce_events.h>
#include <optional>

namespace
{
    // The run in plugCallback counts as the first, so the timer makes the other four at about 1,
    // 2, 3 and 4 seconds; its tick at 5 seconds only ends the lookup.
    constexpr int lookupRuns = 5;
    constexpr int retryIntervalMs = 1000;

    bool bothIdsFound()
    {
        return gInAudioObjectID != 0 && gOutAudioObjectID != 0;
    }

    void runLookup (void* context)
    {
        const auto& device = *static_cast<DeviceContext*> (context);
        CreateInputDeviceArray (device.audioDeviceName, device.audioManufacturerName, context);
    }

    /** The remaining runs of a lookup, one a second, then its last second. */
    class PendingLookup final : private juce::Timer
    {
    public:
        explicit PendingLookup (void* c) : context (c)
        {
            startTimer (retryIntervalMs);
        }

        ~PendingLookup() override
        {
            stopTimer();
        }

    private:
        void timerCallback() override;

        void* const context;
        int runs = 1;
    };

    std::unique_ptr<PendingLookup> pendingLookup;

    void PendingLookup::timerCallback()
    {
        if (runs == lookupRuns)
        {
            // Destroys this object, so no member may be touched afterwards.
            pendingLookup.reset();
            return;
        }

        runLookup (context);
        ++runs;

        if (bothIdsFound())
        {
            // The reset below destroys this object, so the context is copied out first. The lookup
            // is also no longer pending by the time the event's handler runs.
            auto* const deviceContext = context;
            pendingLookup.reset();
            followUsbDeviceOfShownMicrophone();
            raiseDeviceEvent (deviceContext, DeviceReady);
        }
    }

    // A device name may be a shortened form of the expected one, in the same case; a full name may
    // differ in case. With "Alpha One" expected, "Alpha" and "ALPHA ONE" match, "alpha" and "Alpha
    // One 2" do not.
    bool nameMatches (const juce::String& expected, const juce::String& name)
    {
        return expected.startsWith (name) || expected.equalsIgnoreCase (name);
    }

    /** The number of stream buffers of a device in a direction, or nothing when it cannot be read. */
    std::optional<uint32_t> streamBufferCount (AudioObjects& audio, AudioObjectID device, uint32_t scope, bool& allocationFailed)
    {
        const AudioObjectPropertyAddress address { kAudioDevicePropertyStreamConfiguration, scope, kAudioObjectPropertyElementMaster };
        uint32_t size = 0;

        if (audio.getPropertyDataSize (device, address, size) != kAudioHardwareNoError || size < sizeof (uint32_t))
            return std::nullopt;

        // Rounds up to whole words, so a size of 10 bytes gets 3 words; the block is zeroed, and
        // null when memory runs out.
        juce::HeapBlock<uint32_t> configuration ((size + sizeof (uint32_t) - 1) / sizeof (uint32_t), true);

        if (configuration == nullptr)
        {
            allocationFailed = true;
            return std::nullopt;
        }

        if (audio.getPropertyData (device, address, size, configuration.get()) != kAudioHardwareNoError)
            return std::nullopt;

        // An AudioBufferList starts with its number of buffers, and the size check above
        // guarantees room for it.
        return configuration[0];
    }

    std::vector<AudioObjectID> allDevices (AudioObjects& audio)
    {
        const AudioObjectPropertyAddress address { kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMaster };
        uint32_t size = 0;

        if (audio.getPropertyDataSize (kAudioObjectSystemObject, address, size) != kAudioHardwareNoError)
            return {};

        std::vector<AudioObjectID> devices (size / sizeof (AudioObjectID));

        if (audio.getPropertyData (kAudioObjectSystemObject, address, size, devices.data()) != kAudioHardwareNoError)
            return {};

        // A device may go between the two calls; the size is applied again so that unfilled
        // entries do not stay as zero ids.
        devices.resize (size / sizeof (AudioObjectID));
        return devices;
    }
}

namespace
{
    /** A device of the microphone's kind with streams in one direction. */
    struct Candidate
    {
        AudioObjectID device;
        uint32_t scope;
        juce::String identity;
    };

    /** Every device of the expected name and manufacturer with streams, input side first. */
    std::vector<Candidate> listCandidates (AudioObjects& audio, const juce::String& expectedName, const juce::String& expectedManufacturer)
    {
        const auto devices = allDevices (audio);
        std::vector<Candidate> candidates;

        for (const auto scope : { kAudioObjectPropertyScopeInput, kAudioObjectPropertyScopeOutput })
        {
            for (const auto device : devices)
            {
                juce::String uid, name, manufacturer, identity;

                if (audio.getStringPropertyData (device, { kAudioDevicePropertyDeviceUID, scope, kAudioObjectPropertyElementMaster }, uid) != kAudioHardwareNoError
                    || audio.getStringPropertyData (device, { kAudioObjectPropertyName, scope, kAudioObjectPropertyElementMaster }, name) != kAudioHardwareNoError
                    || audio.getStringPropertyData (device, { kAudioObjectPropertyManufacturer, scope, kAudioObjectPropertyElementMaster }, manufacturer) != kAudioHardwareNoError)
                    continue;

                bool allocationFailed = false;
                const auto buffers = streamBufferCount (audio, device, scope, allocationFailed);

                // Gives up the rest of this direction only: candidates already listed stay, and an
                // output pass still follows a broken-off input pass.
                if (allocationFailed)
                    break;

                if (buffers.value_or (0) == 0 || ! nameMatches (expectedName, name) || ! expectedManufacturer.equalsIgnoreCase (manufacturer))
                    continue;

                // A backend that cannot tell microphones apart has no identity: all its devices are one microphone's.
                if (audio.getStringPropertyData (device, { kAudioDevicePropertyMicrophoneIdentity, scope, kAudioObjectPropertyElementMaster }, identity) != kAudioHardwareNoError)
                    identity = {};

                candidates.push_back ({ device, scope, identity });
            }
        }

        return candidates;
    }
}

void CreateInputDeviceArray (const juce::String& expectedName, const juce::String& expectedManufacturer, void* context)
{
    auto& audio = Platform::audioObjects();
    const auto candidates = listCandidates (audio, expectedName, expectedManufacturer);
    juce::StringArray identities;

    for (const auto& candidate : candidates)
        identities.addIfNotAlreadyThere (candidate.identity);

    const auto shown = microphoneToShow (identities);

    // Leaves the ids and the followed microphone as they were, so a later run can try again.
    if (! shown.has_value())
        return;

    followMicrophone (*shown);

    for (const auto& candidate : candidates)
    {
        if (candidate.identity != *shown)
            continue;

        auto& found = candidate.scope == kAudioObjectPropertyScopeInput ? gInAudioObjectID : gOutAudioObjectID;
        const auto& otherSide = candidate.scope == kAudioObjectPropertyScopeInput ? gOutAudioObjectID : gInAudioObjectID;

        const AudioObjectPropertyAddress everything { kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard };
        const bool registered = audio.addPropertyListener (candidate.device, everything, myAudioObjectPropertyListenerProc, context) == kAudioHardwareNoError;

        // A device with streams both ways comes up once per direction. If its second registration
        // is refused, the side is still taken, since the other side already holds the same object.
        if (registered || otherSide == candidate.device)
            found = candidate.device;
    }
}

void plugCallback (void* context)
{
    // Without this, an older timer could raise DeviceReady a second time after this run has found
    // both sides.
    cancelDeviceLookup();
    runLookup (context);

    if (bothIdsFound())
    {
        followUsbDeviceOfShownMicrophone();
        raiseDeviceEvent (context, DeviceReady);
    }
    else
    {
        pendingLookup = std::make_unique<PendingLookup> (context);
    }
}

void chooseMicrophone (const juce::String& identity, void* context)
{
    if (followedMicrophone() == identity && (bothIdsFound() || isDeviceLookupPending()))
        return;

    cancelDeviceLookup();

    if (gInAudioObjectID != 0 || gOutAudioObjectID != 0)
    {
        // The event goes out before the ids are cleared, so its handler can still see which
        // objects are leaving.
        raiseDeviceEvent (context, DeviceRemoved);
        gInAudioObjectID = 0;
        gOutAudioObjectID = 0;
    }

    // Followed first, so that the lookup accepts no microphone but this one, even while its audio
    // objects are still absent.
    followMicrophone (identity);
    plugCallback (context);
}

std::optional<std::pair<AudioObjectID, AudioObjectID>> audioObjectsOfMicrophone (const juce::String& identity, const juce::String& expectedName,
                                                                                 const juce::String& expectedManufacturer)
{
    AudioObjectID input = 0, output = 0;

    for (const auto& candidate : listCandidates (Platform::audioObjects(), expectedName, expectedManufacturer))
        if (candidate.identity == identity)
            (candidate.scope == kAudioObjectPropertyScopeInput ? input : output) = candidate.device;

    if (input == 0 || output == 0)
        return std::nullopt;

    return std::pair (input, output);
}

void cancelDeviceLookup()
{
    pendingLookup.reset();
}

bool isDeviceLookupPending()
{
    return pendingLookup != nullptr;
}
