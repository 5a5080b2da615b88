#pragma once

#include "controls/PictureButton.h"

/** A picture button that Space, as well as Return, clicks from the keyboard, through the same
    click as the pointer's, and that shows the focus mark (see FocusMark) over its picture while
    it holds the keyboard focus.
*/
class KeyboardImageButton : public PictureButton
{
public:
    explicit KeyboardImageButton (const juce::String& name = {});
    ~KeyboardImageButton() override = default;

    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void mouseDown (const juce::MouseEvent&) override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardImageButton)
};
