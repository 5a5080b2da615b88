#include "controls/SliderLookAndFeel.h"

#include "controls/FocusMark.h"

void VeltSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                              float sliderPos, float minSliderPos, float maxSliderPos,
                                              juce::Slider::SliderStyle style, juce::Slider& slider)
{
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void VeltSliderLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                                   float sliderPos, float minSliderPos, float maxSliderPos,
                                                   juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const bool hovered = slider.isEnabled()
                      && (slider.isMouseOverOrDragging() || slider.isMouseButtonDown());

    if (style == juce::Slider::LinearVertical)
    {
        const auto half = thumbCurrent.isValid() ? thumbCurrent.getHeight() / 2 : 0;
        const auto thumbY = (int) (sliderPos - (float) half);
        const auto& picture = hovered ? thumbHighlight : thumbCurrent;

        if (picture.isValid() && ! g.getClipBounds().isEmpty())
        {
            g.drawImageTransformed (picture, juce::AffineTransform::translation ((float) x, (float) thumbY));

            if (FocusMark::isShown (slider))
                FocusMark::drawOutline (g, juce::Rectangle<int> (x, thumbY, picture.getWidth(), picture.getHeight()).toFloat(), 2.0f);
        }

        return;
    }

    if (style == juce::Slider::LinearHorizontal)
        return;

    juce::LookAndFeel_V2::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

int VeltSliderLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    return thumbCurrent.isValid() ? thumbCurrent.getHeight() / 2 : 0;
}

//==============================================================================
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
