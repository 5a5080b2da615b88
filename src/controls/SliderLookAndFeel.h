#pragma once

#include "controls/FaderThumbs.h"
#include "controls/PictureSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the panel's faders: each fader draws only its thumb, as a picture, over the
    track that the panel's background already shows. No track and no background are drawn.

    The look holds the thumb pictures at every density and the copies made for the latest sizes,
    so that the groups showing thumbs of one size share them; one instance serves all four faders.
    It draws from the fader it is handed: a fader inside a FaderThumbSource (its stereo group)
    shows that group's pictures, which the group scales to the window and switches with its link
    state. Any other slider draws nothing. Where the desktop scales the window, the same picture
    is drawn from the density that fills the screen's pixels.
*/
class VeltSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VeltSliderLookAndFeel();
    ~VeltSliderLookAndFeel() override = default;

    /** Only draws the thumb. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    /** Draws a vertical fader's thumb picture with its left edge at x, centred vertically on
        sliderPos: its group's highlighted picture while the enabled fader is under the pointer,
        dragged or pressed, else the group's current one, with the focus mark around it while the
        fader shows it. On a scaled desktop the picture of the same kind and size is drawn at the
        screen's density. Horizontal faders draw nothing.
    */
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height,
                                float sliderPos, float minSliderPos, float maxSliderPos,
                                juce::Slider::SliderStyle, juce::Slider&) override;

    /** Half the height of the fader's current thumb, or 0 before its group scaled the thumbs:
        the fader's travel is inset by this much at both ends.
    */
    int getSliderThumbRadius (juce::Slider&) override;

    /** The pictures scaled to sx, sy times the reference size, the highlighted one with its red
        centre line; empty pictures when that size has no pixel. Groups of one size share them.
    */
    FaderThumbs scaledThumbs (double sx, double sy);

    /** The normal or highlighted picture for a thumb of width x height logical pixels, drawn
        scale times as many pixels each way.
    */
    juce::Image thumbAtScale (bool highlighted, int width, int height, float scale);

    int thumbWidth = 0;               ///< thumb width at the reference size
    int thumbHeight = 0;              ///< thumb height at the reference size

private:
    PictureSet normalThumbs;
    PictureSet highlightedThumbs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltSliderLookAndFeel)
};
