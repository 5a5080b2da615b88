/*
 * Adds keyboard clicks and the focus mark to a picture button. Key and pointer handlers tell
 * FocusMark which of the two was used last, and paintButton reads the result after the picture is
 * drawn.
 */
#include "controls/KeyboardImageButton.h"

#include "controls/FocusMark.h"

KeyboardImageButton::KeyboardImageButton (const juce::String& name)
    : PictureButton (name)
{
}

bool KeyboardImageButton::keyPressed (const juce::KeyPress& key)
{
    // A refused key returns false and goes on to the parents, so that shortcuts with a modifier
    // still work while the button has the focus.
    if (! isEnabled() || key.getModifiers().isAnyModifierKeyDown())
        return false;

    if (key.getKeyCode() != juce::KeyPress::spaceKey && key.getKeyCode() != juce::KeyPress::returnKey)
        return false;

    FocusMark::keyUsed (*this);
    // The click is posted as a message, so the listeners hear it after keyPressed has returned.
    triggerClick();
    return true;
}

void KeyboardImageButton::focusGained (FocusChangeType cause)
{
    FocusMark::focusGained (*this, cause);
}

void KeyboardImageButton::focusLost (FocusChangeType)
{
    FocusMark::focusLost (*this);
}

void KeyboardImageButton::mouseDown (const juce::MouseEvent& e)
{
    // Noted before the base class handles the press, so a mark left from the keyboard goes out
    // even when the button already had the focus.
    FocusMark::pointerUsed (*this);
    PictureButton::mouseDown (e);
}

void KeyboardImageButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    PictureButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    // Around the button's cap, clear of the engraved well it sits in.
    if (FocusMark::isShown (*this))
        FocusMark::drawOutline (g, getLocalBounds().toFloat().reduced (1.0f), (float) getHeight() * 0.15f);
}
