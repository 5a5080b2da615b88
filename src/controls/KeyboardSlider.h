#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A slider the keyboard moves as the pointer would: Up and Right by a fine step up, Down and
    Left by a fine step down, Page Up and Page Down by a coarse step, Home and End to the bottom
    and the top of the range.

    Each key press is one short drag: the listeners hear the drag start, the new value
    (synchronously) and the drag end, exactly as from the pointer, so a key reaches the device
    through the same handlers. A focused slider shows the focus mark (see FocusMark) through its
    look.
*/
class KeyboardSlider : public juce::Slider
{
public:
    /** The value one key step leads to from value: direction +1 is up, -1 down; coarse for the
        page keys. The slider then clamps it to its range and snaps it to its interval.
    */
    using StepRule = std::function<double (double value, int direction, bool coarse)>;

    /** Steps of a fixed size in the slider's own units. */
    static StepRule fixedSteps (double fine, double coarse);

    explicit KeyboardSlider (const juce::String& name = {});
    ~KeyboardSlider() override = default;

    void setStepRule (StepRule rule);

    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void moveTo (double value);

    StepRule stepRule;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardSlider)
};
