/*
 * Draws a vertical fader as just a thumb picture, taken from the group the slider sits in.
 * scaledThumbs makes a group's pictures at their logical size; painting uses them directly where
 * the screen's pixels match and otherwise asks the same picture set for a copy at the screen's
 * density. thumbWidth and thumbHeight start at 0 and must be set before scaledThumbs is called,
 * which otherwise returns empty pictures.
 */
#include "controls/SliderLookAndFeel.h"

#include "controls/FocusMark.h"
#include "layout/PanelLayout.h"

#include <Pictures.h>

namespace
{
    // The picture sets choose a source by these declared sizes without decoding it, so they must
    // agree with the embedded pictures.
    constexpr auto pictureWidth = PanelLayout::thumbWidth, pictureHeight = PanelLayout::thumbHeight;

    /** The thin red line across the middle of a highlighted thumb, as thick at every scale. */
    void drawCentreLine (juce::Image& thumb, float scale)
    {
        const auto lineY = (float) thumb.getHeight() / 2.0f;
        juce::Graphics g (thumb);
        g.setColour (juce::Colours::red);
        // Inset and thickness follow the scale: a copy 40 pixels wide at scale 2 gets a line from
        // 2 to 38, 1 pixel thick, which shows as half a logical pixel.
        g.drawLine (scale, lineY, (float) thumb.getWidth() - scale, lineY, 0.5f * scale);
    }
}

VeltSliderLookAndFeel::VeltSliderLookAndFeel()
    : normalThumbs ({ { VELTBIN::temp_binary_data_8, VELTBIN::temp_binary_data_8Size, pictureWidth, pictureHeight },
                      { VELTBIN::fader_thumb_2x_png, VELTBIN::fader_thumb_2x_pngSize, 2 * pictureWidth, 2 * pictureHeight } }),
      highlightedThumbs ({ { VELTBIN::temp_binary_data_9, VELTBIN::temp_binary_data_9Size, pictureWidth, pictureHeight },
                           { VELTBIN::fader_thumb_highlighted_2x_png, VELTBIN::fader_thumb_highlighted_2x_pngSize, 2 * pictureWidth, 2 * pictureHeight } },
                         drawCentreLine)
{
}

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
        // Taken from the current picture even when the highlighted one is drawn, so hovering does
        // not shift the thumb, and halved as in getSliderThumbRadius, so the drawing agrees with
        // the fader's travel.
        const auto half = thumbs.current.isValid() ? thumbs.current.getHeight() / 2 : 0;
        const auto thumbY = (int) (sliderPos - (float) half);
        const auto& picture = hovered ? thumbs.highlight : thumbs.current;

        if (picture.isValid() && ! g.getClipBounds().isEmpty())
        {
            const juce::Rectangle<int> area (x, thumbY, picture.getWidth(), picture.getHeight());
            const auto scale = physicalScaleOf (g);

            // At scale 1 the group's picture already has the right pixels. Otherwise the
            // comparison below tells which set to ask: images are equal when they share pixel
            // data, so a current picture that is the group's highlight counts as highlighted
            // without any hovering.
            if (physicalLength (area.getWidth(), scale) == area.getWidth() && physicalLength (area.getHeight(), scale) == area.getHeight())
                drawPictureInto (g, picture, area);
            else
                drawPictureInto (g, thumbAtScale (picture == thumbs.highlight, area.getWidth(), area.getHeight(), scale), area);

            if (FocusMark::isShown (slider))
                FocusMark::drawOutline (g, area.toFloat(), 2.0f);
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

FaderThumbs VeltSliderLookAndFeel::scaledThumbs (double sx, double sy)
{
    const auto w = juce::roundToInt (thumbWidth * sx);
    const auto h = juce::roundToInt (thumbHeight * sy);

    if (w <= 0 || h <= 0)
        return {};

    FaderThumbs thumbs;
    thumbs.normal = thumbAtScale (false, w, h, 1.0f);
    // Shares its pixels with normal, so this costs no second picture.
    thumbs.current = thumbs.normal;
    thumbs.highlight = thumbAtScale (true, w, h, 1.0f);
    return thumbs;
}

juce::Image VeltSliderLookAndFeel::thumbAtScale (bool highlighted, int width, int height, float scale)
{
    // A thumb of 20 x 40 at scale 1.5 is requested as 30 x 60; the scale goes along so that
    // drawCentreLine can size its line.
    return (highlighted ? highlightedThumbs : normalThumbs).atPixelSize (physicalLength (width, scale), physicalLength (height, scale), scale);
}
