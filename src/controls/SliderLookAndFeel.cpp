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
    if (style == juce::Slider::LinearVertical)
    {
        const auto* source = slider.findParentComponentOfClass<FaderThumbSource>();

        if (source == nullptr)
            return;

        const auto& thumbs = source->getThumbs();
        const bool hovered = slider.isEnabled()
                          && (slider.isMouseOverOrDragging() || slider.isMouseButtonDown());
        const auto half = thumbs.current.isValid() ? thumbs.current.getHeight() / 2 : 0;
        const auto thumbY = (int) (sliderPos - (float) half);
        const auto& picture = hovered ? thumbs.highlight : thumbs.current;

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

int VeltSliderLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    const auto* source = slider.findParentComponentOfClass<FaderThumbSource>();

    if (source == nullptr || ! source->getThumbs().current.isValid())
        return 0;

    return source->getThumbs().current.getHeight() / 2;
}

FaderThumbs VeltSliderLookAndFeel::scaledThumbs (double sx, double sy) const
{
    const auto w = juce::roundToInt (thumbWidth * sx);
    const auto h = juce::roundToInt (thumbHeight * sy);

    if (w <= 0 || h <= 0)
        return {};

    const auto quality = juce::Graphics::highResamplingQuality;
    FaderThumbs thumbs;
    thumbs.normal = thumbNormalSource.rescaled (w, h, quality);
    thumbs.current = thumbs.normal;
    thumbs.highlight = thumbHighlightSource.rescaled (w, h, quality);

    // At the picture's own size rescaled() hands back the source itself, which the image cache
    // shares: the line must go on a private copy.
    thumbs.highlight.duplicateIfShared();

    if (thumbs.highlight.isValid())
    {
        const auto lineY = (float) thumbs.highlight.getHeight() / 2.0f;
        juce::Graphics g (thumbs.highlight);
        g.setColour (juce::Colours::red);
        g.drawLine (1.0f, lineY, (float) thumbs.highlight.getWidth() - 1.0f, lineY, 0.5f);
    }

    return thumbs;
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
