#include "panel/MainComponent.h"

#include "device/AudioProperties.h"
#include "device/RegisterDeviceCallBacks.h"

void MainComponent::timerCallback (int timerID)
{
    if (timerID == EditHoldTimer)
    {
        stopTimer (EditHoldTimer);
        suppressRefresh = false;
    }
    else if (timerID == RefreshTimer)
    {
        refreshFromDevice();
        stopTimer (RefreshTimer);
    }
}

void MainComponent::refreshFromDevice()
{
    const AudioObjectPropertyAddress rateAddress { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementMaster };

    const auto inRate = getFloat64Property (gInAudioObjectID, rateAddress);
    OSStatus outStatus = 0;
    const auto outRate = getFloat64Property (gOutAudioObjectID, rateAddress, &outStatus);

    double rate = inRate;

    // The output side leads: bring the input side to its rate.
    if (inRate != outRate)
        rate = (outStatus != kAudioHardwareNoError) ? 0.0 : (hw_setSampleRate (outRate) ? outRate : 0.0);

    if (rate == 44100.0)
        rate44Button.setToggleState (true, juce::dontSendNotification);

    if (rate == 48000.0)
        rate48Button.setToggleState (true, juce::dontSendNotification);

    menuItemsChanged();

    // A read-back during the hold after a user edit is dropped, not postponed, so the control
    // under the user's hand does not jump back.
    if (suppressRefresh)
        return;

    const auto playThru = getUInt32Property (gInAudioObjectID, { kAudioDevicePropertyPlayThru, kAudioObjectPropertyScopeInput, 0 });

    if (playThru == 0 || ! lastPlayThru)
    {
        monitorKnob->setValue (playThru != 0 ? 1.0 : 0.0, juce::dontSendNotification);
        sliderValueChanged (monitorKnob.get());
    }

    lastPlayThru = playThru != 0;

    const auto volume = [] (AudioObjectID object, uint32_t scope, uint32_t element)
    {
        return (double) getFloat32Property (object, { kAudioDevicePropertyVolumeDecibels, scope, element });
    };

    inputGroup->setLevels (volume (gInAudioObjectID, kAudioObjectPropertyScopeInput, 1),
                           volume (gInAudioObjectID, kAudioObjectPropertyScopeInput, 2));
    outputGroup->setLevels (volume (gOutAudioObjectID, kAudioObjectPropertyScopeOutput, 1),
                            volume (gOutAudioObjectID, kAudioObjectPropertyScopeOutput, 2));

    const auto muted = [] (AudioObjectID object, uint32_t scope)
    {
        return getUInt32Property (object, { kAudioDevicePropertyMute, scope, 0 }) != 0;
    };

    muteOutButton.setToggleState (muted (gOutAudioObjectID, kAudioObjectPropertyScopeOutput), juce::dontSendNotification);
    muteInButton.setToggleState (muted (gInAudioObjectID, kAudioObjectPropertyScopeInput), juce::dontSendNotification);

    setLevelLabels();
}
