#include "app/HeadlessRequest.h"

#include "app/RequestServing.h"
#include "device/DeviceControls.h"
#include "device/DeviceLookup.h"
#include "device/MicrophoneState.h"
#include "device/RegisterDeviceCallBacks.h"
#include "device/UsbControlChannel.h"
#include "platform/PlatformSelection.h"
#include "settings/SettingsOptions.h"

#include <atomic>

namespace
{
    /** How long the program waits for the microphone's arrival and the lookup of its audio
        objects: a microphone attached and ready takes a few milliseconds; one whose card is
        still being made is not waited for past this. */
    constexpr int readyDeadlineMs = 3000;

    /** The microphone as the program alone sees it: the names the user gave in the panel's
        settings, and the monitoring level only as far as it was written here, or is off. */
    class DeviceTarget final : public RequestTarget
    {
    public:
        DeviceTarget()
        {
            settings = openUserSettings (properties);
        }

        bool isReady() override                 { return ready && DeviceControls::bothSidesFound(); }

        juce::String nameOf (const AttachedMicrophone& microphone) override
        {
            const auto name = storedMicrophoneName (settings, microphone.identity);
            return name.isNotEmpty() ? name : defaultMicrophoneName (microphone.serial);
        }

        std::optional<int> monitoringLevel() override
        {
            if (written.has_value())
                return written;

            return DeviceControls::isPlayThroughOn() ? std::nullopt : std::optional (0);
        }

        ChangesNotTaken apply (const MicrophoneChanges& changes) override
        {
            const auto notTaken = writeChangesToDevice (changes);
            written = notTaken.monitoringLevel ? std::nullopt : changes.monitoringLevel;
            return notTaken;
        }

        juce::String storedChoice() const
        {
            return settings != nullptr ? settings->getValue (chosenMicrophoneKey) : juce::String();
        }

        static void onEvent (void* owner, void*, VELT_CallbackEvent event)
        {
            auto& target = *static_cast<DeviceTarget*> (owner);

            if (event == DeviceReady)
                target.ready = true;

            if (event == DeviceRemoved)
                target.ready = false;
        }

        std::atomic<bool> ready { false };

    private:
        juce::ApplicationProperties properties;
        juce::PropertiesFile* settings = nullptr;
        std::optional<int> written;
    };

    /** Runs the message loop until done says so or the deadline passes. */
    template <typename Done>
    void runUntil (Done done, juce::uint32 deadline)
    {
        while (! done() && (int) (deadline - juce::Time::getMillisecondCounter()) > 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}

RequestAnswer answerWithoutPanel (const MicrophoneRequest& request)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) readyDeadlineMs;
    auto platform = startPlatformFromEnvironment();
    RequestAnswer answer;

    {
        DeviceTarget target;
        setPreferredMicrophone (target.storedChoice());
        hw_openUsbChannel();
        registerDeviceCallBacks (&target, &DeviceTarget::onEvent);

        // The microphones attached now are reported through the message loop, before this.
        bool reported = false;
        juce::MessageManager::callAsync ([&reported] { reported = true; });

        // A microphone whose sound card is still being made (its driver binding), or whose card
        // this user may not open yet (the seat's access is granted a moment after the card
        // appears), is waited for, until the deadline.
        // A microphone the presence service already counts as ready, whose arrival has not
        // reached the message loop yet, is on its way.
        const auto settled = [&]
        {
            return reported && (target.isReady() || ! isMicrophoneComing());
        };

        runUntil (settled, deadline);

        // Another microphone than the one the panel would show: it is looked up as the panel
        // does when the user chooses it.
        if (const auto named = request.microphone.isNotEmpty() ? microphoneNamed (request.microphone, target) : std::nullopt;
            named.has_value() && followedMicrophone() != named->identity)
        {
            target.ready = false;
            chooseMicrophone (named->identity, &mydeviceStruct);
            runUntil (settled, deadline);
        }

        answer = answerRequest (request, target);

        clearDeviceCallbackOwner();
        hw_closeUsbChannel();
    }

    platform.reset();
    return answer;
}
