#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the panel's faders: each fader draws only its thumb, as a picture, over the
    track that the panel's background already shows. No track and no background are drawn.

    The pictures are public because two parties fill them: the panel loads the sources once,
    and the stereo groups rescale them to the window and switch the current thumb when the
    link state changes. One instance serves all four faders.
*/
class VeltSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VeltSliderLookAndFeel() = default;
    ~VeltSliderLookAndFeel() override = default;

    /** Only draws the thumb. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    /** Draws a vertical fader's thumb picture with its left edge at x, centred vertically on
        sliderPos: the highlighted picture while the enabled fader is under the pointer, dragged
        or pressed, else the current one, with the focus mark around it while the fader shows it.
        Horizontal faders draw nothing.
    */
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height,
                                float sliderPos, float minSliderPos, float maxSliderPos,
                                juce::Slider::SliderStyle, juce::Slider&) override;

    /** Half the current thumb's height, or 0 before the thumbs are scaled: the fader's travel
        is inset by this much at both ends.
    */
    int getSliderThumbRadius (juce::Slider&) override;

    juce::Image thumbHighlight;       ///< highlighted thumb at window scale, with a red centre line
    juce::Image thumbCurrent;         ///< thumb of a fader that is not hovered
    juce::Image thumbNormal;          ///< normal thumb at window scale
    juce::Image thumbHighlightSource; ///< highlighted thumb at its own size
    juce::Image thumbCurrentSource;   ///< what thumbCurrent is rescaled from (the normal picture)
    juce::Image thumbNormalSource;    ///< normal thumb at its own size
    int thumbWidth = 0;               ///< thumb width at the reference size
    int thumbHeight = 0;              ///< thumb height at the reference size

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltSliderLookAndFeel)
};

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
