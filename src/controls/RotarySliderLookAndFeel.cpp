#include "controls/RotarySliderLookAndFeel.h"

#include "controls/FocusMark.h"

void VeltRotarySliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                    float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                                    juce::Slider& slider)
{
    const auto r = (float) juce::jmin (width, height) / 2.5f;
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // The dot sits just inside the knob's rim: 0.96 r is r less a fifth of a fifth of r.
    const auto dotSize = r * 0.2f;
    const auto rimDistance = r - dotSize * 0.2f;
    const auto halfPi = juce::MathConstants<float>::halfPi;
    const auto cx = (float) x + (float) width * 0.5f + rimDistance * std::cos (angle - halfPi);
    const auto cy = (float) y + (float) height * 0.5f + rimDistance * std::sin (angle - halfPi);
    const auto d = 1.5f * dotSize;

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (cx - d / 2.0f, cy - d / 2.0f, d, d);

    // On the knob's skirt, just outside the channel the dot runs in.
    if (FocusMark::isShown (slider))
        FocusMark::drawRing (g, { (float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f },
                             focusRingRadius * (float) juce::jmin (width, height));
}
