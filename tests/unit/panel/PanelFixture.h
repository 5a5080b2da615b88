#pragma once

#include "device/AudioProperties.h"
#include "device/RegisterDeviceCallBacks.h"
#include "panel/MainComponent.h"
#include "platform/sim/SimulatedKestrola.h"
#include "unit/TestHelpers.h"

#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <ostream>
#include <string>

/** One property write as the audio service received it. */
struct PropertyWrite
{
    AudioObjectID object;
    AudioObjectPropertyAddress address;
    double value;   ///< a 32-bit value read as float (volumes) or as integer (mutes, play-through), or a 64-bit float

    bool is (AudioObjectID o, uint32_t selector, uint32_t scope, uint32_t element) const
    {
        return object == o && address.mSelector == selector && address.mScope == scope && address.mElement == element;
    }

    /** For a failed expectation: which property of which object got which value. */
    friend void PrintTo (const PropertyWrite& w, std::ostream* out)
    {
        const auto code = [] (uint32_t c) { return std::string { (char) (c >> 24), (char) (c >> 16), (char) (c >> 8), (char) c }; };
        *out << "object " << w.object << " '" << code (w.address.mSelector) << "' '" << code (w.address.mScope)
             << "' element " << w.address.mElement << " = " << w.value;
    }
};

/** The simulated microphone's audio service, with every write recorded in order. */
class RecordingAudioObjects : public AudioObjects
{
public:
    explicit RecordingAudioObjects (AudioObjects& real) : inner (real) {}

    OSStatus getPropertyDataSize (AudioObjectID o, const AudioObjectPropertyAddress& a, uint32_t& size) override { return inner.getPropertyDataSize (o, a, size); }
    OSStatus getPropertyData (AudioObjectID o, const AudioObjectPropertyAddress& a, uint32_t& size, void* data) override
    {
        // As a card whose handle fails (access withdrawn, or the card going): its volumes and mutes.
        if (const auto status = failVolumesAndMutes.load(); status != kAudioHardwareNoError
            && (a.mSelector == kAudioDevicePropertyVolumeDecibels || a.mSelector == kAudioDevicePropertyMute))
            return status;

        return inner.getPropertyData (o, a, size, data);
    }

    /** While not kAudioHardwareNoError, every read of a volume or a mute fails with it. */
    std::atomic<OSStatus> failVolumesAndMutes { kAudioHardwareNoError };
    OSStatus getStringPropertyData (AudioObjectID o, const AudioObjectPropertyAddress& a, juce::String& value) override { return inner.getStringPropertyData (o, a, value); }
    OSStatus addPropertyListener (AudioObjectID o, const AudioObjectPropertyAddress& a, AudioObjectPropertyListenerProc l, void* c) override { return inner.addPropertyListener (o, a, l, c); }

    OSStatus setPropertyData (AudioObjectID o, const AudioObjectPropertyAddress& a, uint32_t size, const void* data) override
    {
        double value = 0.0;

        if (size == 8)
            std::memcpy (&value, data, 8);
        else if (a.mSelector == kAudioDevicePropertyVolumeDecibels)
            value = *static_cast<const float*> (data);
        else if (size == 4)
            value = *static_cast<const uint32_t*> (data);

        {
            const std::scoped_lock lock (mutex);
            writes.push_back ({ o, a, value });
        }

        if (onPanelWrite != nullptr && juce::MessageManager::getInstance()->isThisTheMessageThread())
            onPanelWrite();

        return inner.setPropertyData (o, a, size, data);
    }

    /** Called at each write made on the message thread, that is by the panel, as it happens. */
    std::function<void()> onPanelWrite;

    std::vector<PropertyWrite> takeWrites()
    {
        const std::scoped_lock lock (mutex);
        return std::exchange (writes, {});
    }

private:
    AudioObjects& inner;
    std::mutex mutex;
    std::vector<PropertyWrite> writes;
};

/** The simulated microphone behind all services, with its audio writes recorded. */
class RecordingBackend : public PlatformBackend
{
public:
    explicit RecordingBackend (bool attached, int microphones = 1) : sim (attached, microphones), audio (sim.audioObjects()) {}

    AudioObjects& audioObjects() override { return audio; }
    UsbBus& usbBus() override { return sim.usbBus(); }
    Presence& presence() override { return sim.presence(); }
    Power& power() override { return sim.power(); }
    LevelMeters& levelMeters() override { return metersInstead != nullptr ? *metersInstead : sim.levelMeters(); }
    MicrophoneStatus microphoneStatus() override { return reportedStatus.value_or (sim.microphoneStatus()); }
    std::vector<TroubleshootingLine> troubleshootingLines() override { return sim.troubleshootingLines(); }

    SimulatedKestrola sim;
    /** What the backend says of the microphone instead of the simulator's own status, when set. */
    std::optional<MicrophoneStatus> reportedStatus;
    /** Meters of a test's own in place of the simulator's, when set. */
    LevelMeters* metersInstead = nullptr;
    RecordingAudioObjects audio;
};

/** The real panel over the simulated microphone, with its settings in a folder of its own. */
class PanelFixture : public testing::Test
{
protected:
    explicit PanelFixture (bool attached = true, int microphones = 1) : backend (attached, microphones) {}

    void SetUp() override
    {
        ::setenv ("XDG_CONFIG_HOME", settingsFolder.getFile().getFullPathName().toRawUTF8(), 1);
        panel = std::make_unique<MainComponent>();
        panel->setSize (540, 580 + panel->getMenuBarHeight());
    }

    void TearDown() override
    {
        panel.reset();
    }

    /** Waits for the device to be ready and the first read-back to have run. */
    void waitForReadyPanel()
    {
        ASSERT_TRUE (waitUntil ([this] { return knob().isVisible() && label (0).getText() == "OFF" && ! panel->isTimerRunning (MainComponent::RefreshTimer); }, 8000));
        settle();
    }

    /** Lets every pending notification and refresh run out: the simulated microphone has told
        the panel of every change, every message posted meanwhile has been handled, and neither of
        the panel's timers runs. */
    void settle()
    {
        const auto quiet = [this]
        {
            return sim().allNotificationsDelivered() && ! panel->isTimerRunning (MainComponent::RefreshTimer)
                && ! panel->isTimerRunning (MainComponent::EditHoldTimer);
        };

        // A message handled on the way (a fader's "volume_update", a power message) may write to
        // the device and start it all again: quiet before and after every posted message is handled.
        ASSERT_TRUE (waitUntil ([&] { return quiet() && runPostedMessages() && quiet(); }, 5000));
    }

    template <typename Type = juce::Component>
    Type& child (const juce::String& name)
    {
        for (auto* c : panel->getChildren())
            if (c->getName() == name)
                if (auto* typed = dynamic_cast<Type*> (c))
                    return *typed;

        throw std::runtime_error ("no child " + name.toStdString());
    }

    juce::Slider& knob() { return child<juce::Slider> ("VolMon"); }
    juce::Button& button (const juce::String& name) { return child<juce::Button> (name); }
    SliderStereoGroup& inputGroup() { return child<SliderStereoGroup> ("sliderGroupIn"); }
    SliderStereoGroup& outputGroup() { return child<SliderStereoGroup> ("sliderGroupOut"); }

    /** The readouts in the order the panel adds them: monitoring, input left, output left, input right, output right. */
    juce::Array<juce::Label*> readouts()
    {
        juce::Array<juce::Label*> labels;

        for (auto* c : panel->getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (c))
                labels.add (l);

        return labels;
    }

    juce::Label& label (int index) { return *readouts()[index]; }

    juce::Label& monitorLabel() { return label (0); }
    juce::Label& inLeftLabel() { return label (1); }
    juce::Label& outLeftLabel() { return label (2); }
    juce::Label& inRightLabel() { return label (3); }
    juce::Label& outRightLabel() { return label (4); }

    SimulatedKestrola& sim() { return backend.sim; }

    RecordingBackend backend;
    ScopedPlatform installed { backend };
    juce::TemporaryFile settingsFolder;
    std::unique_ptr<MainComponent> panel;
};

inline AudioObjectID inId() { return gInAudioObjectID.load(); }
inline AudioObjectID outId() { return gOutAudioObjectID.load(); }
