#include "panel/MainComponent.h"

#include "device/DeviceControls.h"
#include "device/SampleRate.h"

using DeviceControls::Side;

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
    else if (timerID == MeterOpenTimer)
    {
        showMetersWhileMeasuring();
    }
    else if (timerID == MeterRestTimer)
    {
        lookAtRestingMeters();
    }
}

void MainComponent::refreshFromDevice()
{
    // A rate that cannot be read counts as 0 Hz, which matches no button.
    const auto inRate = DeviceControls::nominalRate (Side::input).value_or (0.0);
    const auto outRead = DeviceControls::nominalRate (Side::output);
    const auto outRate = outRead.value_or (0.0);

    double rate = inRate;

    // The output side leads: bring the input side to its rate.
    if (inRate != outRate)
        rate = ! outRead.has_value() ? 0.0 : (hw_setSampleRate (outRate) ? outRate : 0.0);

    if (rate == 44100.0)
        rate44Button.setToggleState (true, juce::dontSendNotification);

    if (rate == 48000.0)
        rate48Button.setToggleState (true, juce::dontSendNotification);

    menuItemsChanged();

    // A read-back during the hold after a user edit is dropped, not postponed, so the control
    // under the user's hand does not jump back.
    if (suppressRefresh)
        return;

    const auto playThru = DeviceControls::isPlayThroughOn();

    if (! playThru || ! lastPlayThru)
    {
        monitorKnob->setValue (playThru ? 1.0 : 0.0, juce::dontSendNotification);
        sliderValueChanged (monitorKnob.get());
    }

    lastPlayThru = playThru;

    const auto volume = [] (Side side, uint32_t channel) { return (double) DeviceControls::volumeDb (side, channel); };

    inputGroup->setOneValueForBoth (DeviceControls::volumeSharedByChannels (Side::input));
    outputGroup->setOneValueForBoth (DeviceControls::volumeSharedByChannels (Side::output));
    inputGroup->setLevels (volume (Side::input, 1), volume (Side::input, 2));
    outputGroup->setLevels (volume (Side::output, 1), volume (Side::output, 2));

    muteOutButton.setToggleState (DeviceControls::isMuted (Side::output), juce::dontSendNotification);
    muteInButton.setToggleState (DeviceControls::isMuted (Side::input), juce::dontSendNotification);

    setLevelLabels();
}
