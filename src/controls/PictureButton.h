#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A button that is only a picture, drawn by its owner at whatever scale it is painted: the
    owner knows which of its pictures shows the button's state and where.
*/
class PictureButton : public juce::Button
{
public:
    explicit PictureButton (const juce::String& name = {});
    ~PictureButton() override = default;

    /** Draws the button's picture over its local bounds for its current state. */
    std::function<void (juce::Graphics&, PictureButton&)> drawPicture;

    /** True while the button shows its lit picture: held down or toggled on. */
    bool isLit() const noexcept { return isDown() || getToggleState(); }

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PictureButton)
};
