#include "panel/MainComponent.h"

#include "layout/PanelLayout.h"

namespace
{
    /** The knob moves by whole percentages of its readout from the keyboard. */
    double knobStep (double value, int direction, bool coarse)
    {
        const auto percent = PanelLayout::monitoringPercent (value) + direction * (coarse ? 10 : 1);
        return PanelLayout::knobValueForPercent (juce::jlimit (0, 100, percent));
    }
}

void MainComponent::setUpKeyboardAndAccessibility()
{
    // The panel takes the focus when its window is activated; Tab then enters the controls, and
    // the focus goes round them without leaving the panel.
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setTitle ("Kestrola");

    // The picture's order: the input faders, the knob between the sections, the output faders,
    // then the mute buttons below.
    inputGroup->setExplicitFocusOrder (1);
    monitorKnob->setExplicitFocusOrder (2);
    outputGroup->setExplicitFocusOrder (3);
    muteInButton.setExplicitFocusOrder (4);
    muteOutButton.setExplicitFocusOrder (5);

    inputGroup->setTitle ("Input gain");
    inputGroup->getLeftSlider().setTitle ("Input gain, left");
    inputGroup->getRightSlider().setTitle ("Input gain, right");
    outputGroup->setTitle ("Output level");
    outputGroup->getLeftSlider().setTitle ("Output level, left");
    outputGroup->getRightSlider().setTitle ("Output level, right");
    muteInButton.setTitle ("Mute input");
    muteOutButton.setTitle ("Mute output");

    monitorKnob->setTitle ("Monitoring level");
    monitorKnob->setStepRule (knobStep);
    monitorKnob->textFromValueFunction = [] (double value)
    {
        return value <= 0.0 ? juce::String ("OFF") : juce::String (PanelLayout::monitoringPercent (value)) + " %";
    };
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::tabKey || ! hasKeyboardFocus (false))
        return false;

    const auto controls = createKeyboardFocusTraverser()->getAllComponents (this);

    if (! controls.empty())
    {
        auto* target = key.getModifiers().isShiftDown() ? controls.back() : controls.front();
        target->grabKeyboardFocus();
    }

    return true;
}
