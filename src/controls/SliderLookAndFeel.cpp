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
