#include "panel/MainComponent.h"

#include "device/DeviceControls.h"
#include "device/UsbControlChannel.h"

ChangesNotTaken MainComponent::applyRequestedChanges (const MicrophoneChanges& changes)
{
    ChangesNotTaken notTaken;

    // Each change goes through the handler of the control it belongs to, after the control was
    // put where the user would have put it: the window shows what the device is told.
    if (changes.inputGainDb.has_value() || changes.outputLevelDb.has_value())
    {
        if (const auto& gain = changes.inputGainDb)
            inputGroup->setLevels ((*gain)[0], (*gain)[1]);

        if (const auto& level = changes.outputLevelDb)
            outputGroup->setLevels ((*level)[0], (*level)[1]);

        actionListenerCallback ("volume_update");
    }

    for (auto [button, muted] : { std::pair (&muteInButton, changes.inputMuted), std::pair (&muteOutButton, changes.outputMuted) })
    {
        if (muted.has_value())
        {
            button->setToggleState (*muted, juce::dontSendNotification);
            buttonClicked (button);
        }
    }

    if (changes.monitoringLevel.has_value())
    {
        monitorKnob->setValue (*changes.monitoringLevel, juce::sendNotificationSync);

        // A level the device refused closes the USB channel.
        notTaken.monitoringLevel = gUSBdevice == nullptr;
    }

    if (changes.rate.has_value())
    {
        auto& button = *changes.rate == 44100.0 ? rate44Button : rate48Button;
        button.setToggleState (true, juce::dontSendNotification);
        buttonClicked (&button);
        notTaken.rate = DeviceControls::nominalRate (DeviceControls::Side::output) != changes.rate;
    }

    return notTaken;
}

std::optional<int> MainComponent::monitoringLevelShown() const
{
    return deviceReady ? std::optional ((int) monitorKnob->getValue()) : std::nullopt;
}
