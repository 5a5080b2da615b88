#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the monitoring knob: only a small dot in the knob's thumb colour, on the rim of
    the knob that the panel's background shows, and a thin ring while the knob shows the focus mark.
*/
class VeltRotarySliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VeltRotarySliderLookAndFeel() = default;
    ~VeltRotarySliderLookAndFeel() override = default;

    /** Fills a dot of diameter 0.3 r whose centre lies 0.96 r from the centre of the area in the
        direction of the value's angle, where r is the smaller side of the area divided by 2.5.
    */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    /** Radius of the focus mark's ring, as a fraction of the smaller side of the knob's area. */
    static constexpr float focusRingRadius = 0.475f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltRotarySliderLookAndFeel)
};
