#pragma once

#include "controls/FaderThumbs.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the panel's faders: each fader draws only its thumb, as a picture, over the
    track that the panel's background already shows. No track and no background are drawn.

    The look keeps only the pictures at their own size, which the panel loads once; one instance
    serves all four faders. It draws from the fader it is handed: a fader inside a FaderThumbSource
    (its stereo group) shows that group's pictures, which the group rescales to the window and
    switches with its link state. Any other slider draws nothing.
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
        sliderPos: its group's highlighted picture while the enabled fader is under the pointer,
        dragged or pressed, else the group's current one, with the focus mark around it while the
        fader shows it. Horizontal faders draw nothing.
    */
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height,
                                float sliderPos, float minSliderPos, float maxSliderPos,
                                juce::Slider::SliderStyle, juce::Slider&) override;

    /** Half the height of the fader's current thumb, or 0 before its group scaled the thumbs:
        the fader's travel is inset by this much at both ends.
    */
    int getSliderThumbRadius (juce::Slider&) override;

    /** The group's pictures scaled to sx, sy times the reference size, the highlighted one with
        its red centre line; empty pictures when that size has no pixel.
    */
    FaderThumbs scaledThumbs (double sx, double sy) const;

    juce::Image thumbHighlightSource; ///< highlighted thumb at its own size
    juce::Image thumbNormalSource;    ///< normal thumb at its own size
    int thumbWidth = 0;               ///< thumb width at the reference size
    int thumbHeight = 0;              ///< thumb height at the reference size

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltSliderLookAndFeel)
};
