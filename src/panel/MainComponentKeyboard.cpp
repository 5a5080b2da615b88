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

    /** The menu of the menu bar a key opens, or -1: F10 the first, F1 Help, and Alt with a
        menu's first letter that menu. */
    int menuOpenedBy (const juce::KeyPress& key)
    {
        const auto names = MainComponent::menuBarNames();

        if (key == juce::KeyPress (juce::KeyPress::F10Key))
            return 0;

        if (key == juce::KeyPress (juce::KeyPress::F1Key))
            return names.indexOf ("Help");

        // Alt with a menu's first letter, as the desktop's menu bars take it.
        if (key.getModifiers() == juce::ModifierKeys::altModifier)
            for (int i = 0; i < names.size(); ++i)
                if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode())
                    == juce::CharacterFunctions::toLowerCase (names[i][0]))
                    return i;

        return -1;
    }

    /** Whether a key closes the window as File ▸ Close does: Ctrl+Q or Ctrl+W. */
    bool closesWindow (const juce::KeyPress& key)
    {
        return key == juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0)
            || key == juce::KeyPress ('w', juce::ModifierKeys::commandModifier, 0);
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
    // Keys a control leaves come up to the panel, whichever control has the focus.
    if (const auto menu = menuOpenedBy (key); menu >= 0)
    {
        menuBar->showMenu (menu);
        return true;
    }

    if (closesWindow (key))
    {
        closeWindow();
        return true;
    }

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
