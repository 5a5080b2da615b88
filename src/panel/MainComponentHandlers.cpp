/*
 * Carries changes between the panel's controls and the device in both directions. Clicks, knob
 * turns and fader moves arrive on the message thread and are written straight to the device; mute
 * and fader edits also hold off the read-back for a short time. Device events may come from any
 * thread and pass through one gate, which runs them under the message-manager lock and drops those
 * for a panel that has gone. Property changes and a device becoming ready are not read here but
 * start a timer for the read-back.
 */
#include "panel/MainComponent.h"

#include "device/DeviceControls.h"
#include "device/SampleRate.h"
#include "device/UsbControlChannel.h"
#include "layout/PanelLayout.h"

namespace
{
    using DeviceControls::Side;

    juce::String readoutText (double value, int significantFigures)
    {
        // Pads to at least eight characters: 9.54 with two figures gives "9.5 dB" and two spaces,
        // -12.34 with three gives "-12.3 dB", which already fills them.
        return (juce::String::toDecimalStringWithSignificantFigures (value, significantFigures) + " dB").paddedRight (' ', 8);
    }
}

DeviceEventGate& MainComponent::deviceEventGate()
{
    // Made on the first call and shared by every panel, so it outlives each of them and can still
    // turn away an event that comes after a panel was destroyed.
    static DeviceEventGate gate;
    return gate;
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == &rate44Button)
        hw_setSampleRate (44100.0);

    if (button == &rate48Button)
        hw_setSampleRate (48000.0);

    if (button == &muteOutButton)
    {
        // The hold starts before the write, so that no read-back can set the button from the
        // device in between. Another edit within the 50 ms starts the wait again.
        suppressRefresh = true;
        DeviceControls::setMuted (Side::output, muteOutButton.getToggleState());
        startTimer (EditHoldTimer, 50);
    }

    if (button == &muteInButton)
    {
        suppressRefresh = true;
        DeviceControls::setMuted (Side::input, muteInButton.getToggleState());
        startTimer (EditHoldTimer, 50);
    }
}

void MainComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != monitorKnob.get())
        return;

    const auto value = monitorKnob->getValue();

    // The play-through written here is the knob's own doing: the read-back that the device's
    // report of it brings must not take it for play-through switched on elsewhere and pull the
    // knob back to its lowest level.
    lastPlayThru = value > 0.0;

    if (value <= 0.0)
    {
        DeviceControls::setPlayThrough (false);
        sendMonitoringLevel (0);
        setMonitoringLabel (0.0);
    }
    else
    {
        DeviceControls::setPlayThrough (true);
        // The knob moves in whole steps from 0 to 5632, so the cast loses nothing.
        sendMonitoringLevel ((unsigned short) (int) value);
        setMonitoringLabel (value);
    }
}

void MainComponent::setMonitoringLabel (double value)
{
    const auto percent = PanelLayout::monitoringPercent (value);
    const auto text = value <= 0.0 ? juce::String ("OFF") : juce::String (percent);

    monitorKnob->setColour (juce::Slider::thumbColourId, juce::Colours::green);

    if (text == "OFF")
        monitorKnob->setColour (juce::Slider::thumbColourId, juce::Colours::red);

    monitorLabel.setText (text, juce::dontSendNotification);
}

void MainComponent::actionListenerCallback (const juce::String& message)
{
    // "volume_update" is a user's move; "+" and "-" are a linked step, which is just as much a
    // user's change and must reach the device. The texts that name a fader come from setLevels,
    // that is from the device itself, and are not written back.
    if (message != "volume_update" && message != "volume_update+" && message != "volume_update-")
        return;

    suppressRefresh = true;
    writeAllVolumes();
    startTimer (EditHoldTimer, 50);
    setLevelLabels();
}

void MainComponent::writeAllVolumes()
{
    // The message does not say which fader moved, so all four are written, from values taken
    // before the first write. Channel 1 is left, 2 is right.
    const auto inLeft = (float) inputGroup->getLeftValue();
    const auto inRight = (float) inputGroup->getRightValue();
    const auto outLeft = (float) outputGroup->getLeftValue();
    const auto outRight = (float) outputGroup->getRightValue();

    DeviceControls::setVolumeDb (Side::input, 1, inLeft);
    DeviceControls::setVolumeDb (Side::input, 2, inRight);
    DeviceControls::setVolumeDb (Side::output, 1, outLeft);
    DeviceControls::setVolumeDb (Side::output, 2, outRight);
}

void MainComponent::setLevelLabels()
{
    // Without a device the readouts were blanked by enabledButtons, and this keeps them blank.
    if (! inputGroup->isEnabled() || ! outputGroup->isEnabled())
        return;

    // Keeps one decimal on both sides of ten: 9.5 needs two figures, 12.3 needs three. The output
    // faders switch at -10 instead.
    const auto inputFigures = [] (double v) { return v < 10.0 ? 2 : 3; };
    const auto outputFigures = [] (double v) { return v > -10.0 ? 2 : 3; };

    const auto inLeft = inputGroup->getLeftValue();
    const auto inRight = inputGroup->getRightValue();
    const auto outLeft = outputGroup->getLeftValue();
    const auto outRight = outputGroup->getRightValue();

    inLeftLabel.setText (readoutText (inLeft, inputFigures (inLeft)), juce::dontSendNotification);
    inRightLabel.setText (readoutText (inRight, inputFigures (inRight)), juce::dontSendNotification);
    outLeftLabel.setText (readoutText (outLeft, outputFigures (outLeft)), juce::dontSendNotification);
    outRightLabel.setText (readoutText (outRight, outputFigures (outRight)), juce::dontSendNotification);
}

void MainComponent::OnApiCallback (void* owner, void*, VELT_CallbackEvent event)
{
    if (owner == nullptr)
        return;

    deviceEventGate().run (owner, [owner, event]
    {
        // The owner must be the very MainComponent pointer given to the gate's open, and is used
        // only once the gate has let the event in.
        auto& panel = *static_cast<MainComponent*> (owner);

        switch (event)
        {
            case DevicePropertyChanged:
                // Each further event restarts the 50 ms, so a burst of changes ends in one
                // read-back.
                panel.startTimer (RefreshTimer, 50);
                break;

            case DeviceRemoved:
                // A read-back still pending would show "OFF" on the blank panel of a device that is gone.
                panel.stopTimer (RefreshTimer);
                panel.enabledButtons (false);
                // A reset still waiting must not fall on the next microphone plugged in.
                panel.factoryResetPending = false;
                panel.updateWindowTitle();
                break;

            case MicrophonesChanged:
                panel.updateWindowTitle();
                panel.menuItemsChanged();
                panel.showMicrophoneStatus();
                break;

            case DeviceReady:
                panel.updateWindowTitle();
                panel.enabledButtons (true);
                DeviceControls::setPlayThrough (false);
                panel.startTimer (RefreshTimer, 200);
                panel.repaint();

                // The flag is cleared before the reset runs, so a later DeviceReady does not
                // repeat it. The controls are enabled by now, which the dB readouts need.
                if (std::exchange (panel.factoryResetPending, false))
                    panel.setFactoryDefaults();
                break;

            case SystemWillSleep:
            case SystemWillPowerOn:
            case SystemHasPoweredOn:
            default:
                break;
        }
    });
}
