/*
 * Turns key presses into slider moves. keyPressed works out a target from the current value,
 * through the step rule when one is set, and moveTo sends it as a complete drag, so listeners need
 * no separate path for the keyboard.
 */
#include "controls/KeyboardSlider.h"

#include "controls/FocusMark.h"

KeyboardSlider::StepRule KeyboardSlider::fixedSteps (double fine, double coarse)
{
    // The sizes are captured by value, so the rule outlives this call. With fine 0.5 and coarse 5,
    // a coarse step down from -10 gives -15.
    return [fine, coarse] (double value, int direction, bool isCoarse)
    {
        return value + direction * (isCoarse ? coarse : fine);
    };
}

KeyboardSlider::KeyboardSlider (const juce::String& name)
    : juce::Slider (name)
{
    setWantsKeyboardFocus (true);
}

void KeyboardSlider::setStepRule (StepRule rule)
{
    stepRule = std::move (rule);
}

bool KeyboardSlider::keyPressed (const juce::KeyPress& key)
{
    // Keys with a modifier belong to the menus' shortcuts.
    if (! isEnabled() || key.getModifiers().isAnyModifierKeyDown())
        return false;

    const auto value = getValue();
    const auto step = [this, value] (int direction, bool coarse)
    {
        // Without a rule the page keys move by one interval, just as the arrows do, and a slider
        // whose interval is 0 stays where it is.
        return stepRule != nullptr ? stepRule (value, direction, coarse) : value + direction * getInterval();
    };

    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        moveTo (step (1, false));
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        moveTo (step (-1, false));
    else if (code == juce::KeyPress::pageUpKey)
        moveTo (step (1, true));
    else if (code == juce::KeyPress::pageDownKey)
        moveTo (step (-1, true));
    else if (code == juce::KeyPress::homeKey)
        moveTo (getMinimum());
    else if (code == juce::KeyPress::endKey)
        moveTo (getMaximum());
    else
        return false;

    // The key counts as used even at the end of the range, where the value cannot change and the
    // listeners hear only the drag start and end.
    return true;
}

void KeyboardSlider::moveTo (double value)
{
    FocusMark::keyUsed (*this);

    // Sends the drag start here and the drag end when it leaves scope, so it must be a named local
    // that outlives setValue.
    const ScopedDragNotification drag (*this);
    setValue (value, juce::sendNotificationSync);
}

void KeyboardSlider::focusGained (FocusChangeType cause)
{
    FocusMark::focusGained (*this, cause);
}

void KeyboardSlider::focusLost (FocusChangeType)
{
    FocusMark::focusLost (*this);
}

void KeyboardSlider::mouseDown (const juce::MouseEvent& e)
{
    FocusMark::pointerUsed (*this);
    juce::Slider::mouseDown (e);
}
