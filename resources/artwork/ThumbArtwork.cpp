/*
 * Paints the fader cap in layers: a dark rim, a shaded face, faint ridges, a bright top edge and
 * the centre groove. The highlighted cap is the normal one with its pixels recoloured, so both
 * share one shape and a change to the normal drawing carries over.
 */
#include "ThumbArtwork.h"

#include "layout/PanelLayout.h"

namespace ThumbArtwork
{
    namespace
    {
        constexpr auto width = PanelLayout::thumbWidth;
        constexpr auto height = PanelLayout::thumbHeight;
        constexpr auto grooveRow = height / 2;
    }

    juce::Image renderNormal (int scale)
    {
        juce::Image image (juce::Image::ARGB, width * scale, height * scale, true);
        juce::Graphics g (image);

        // From here on, coordinates are those of the unscaled cap. At scale 2, row 16 fills image
        // rows 32 and 33.
        if (scale != 1)
            g.addTransform (juce::AffineTransform::scale ((float) scale));

        const auto body = juce::Rectangle<float> ((float) width, (float) height);
        constexpr auto corner = 2.5f;

        g.setColour (juce::Colour (0xff2b2d31));
        g.fillRoundedRectangle (body, corner);

        // Two faces sloping away from the groove: the upper one catches the light, the lower
        // one falls into shade, as on a moulded fader cap lit from above.
        const auto face = body.reduced (1.0f);
        juce::ColourGradient shading (juce::Colour (0xffeef0f2), 0.0f, face.getY(),
                                      juce::Colour (0xff8c9096), 0.0f, face.getBottom(), false);
        // With 33 rows the groove row is 16, so the stops are 15/33 and 18/33, and the change
        // between the faces falls around rows 15 to 18, mostly under the groove lines painted
        // later. Without the cast, the integer division would give 0.
        shading.addColour ((double) (grooveRow - 1) / height, juce::Colour (0xffb4b8bd));
        shading.addColour ((double) (grooveRow + 2) / height, juce::Colour (0xffd3d6da));
        g.setGradientFill (shading);
        g.fillRoundedRectangle (face, corner - 0.5f);

        // Fixed rows that suit a 33-row cap and keep clear of the groove at 15 to 17; they do not
        // follow thumbHeight.
        for (auto row : { 4, 8, 12, 21, 25, 29 })
        {
            g.setColour (juce::Colours::black.withAlpha (0.1f));
            g.fillRect (2, row, width - 4, 1);
            g.setColour (juce::Colours::white.withAlpha (0.22f));
            g.fillRect (2, row + 1, width - 4, 1);
        }

        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.fillRect (2, 1, width - 4, 1);

        g.setColour (juce::Colour (0xff55595f));
        g.fillRect (1, grooveRow, width - 2, 1);
        g.setColour (juce::Colour (0xff777b81));
        g.fillRect (1, grooveRow - 1, width - 2, 1);
        g.setColour (juce::Colours::white.withAlpha (0.55f));
        g.fillRect (1, grooveRow + 1, width - 2, 1);

        return image;
    }

    juce::Image renderHighlighted (int scale)
    {
        auto image = renderNormal (scale);

        // Multiplying by a warm colour keeps every shade of the cap and only shifts its hue.
        const juce::Colour warm (0xffffdcaa);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        for (auto y = 0; y < image.getHeight(); ++y)
        {
            for (auto x = 0; x < image.getWidth(); ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                // The factors are 1 for red, 220/255 for green and 170/255 for blue, so 238, 240,
                // 242 becomes about 238, 207, 161. Alpha is kept, so the corners stay transparent.
                pixels.setPixelColour (x, y, juce::Colour::fromFloatRGBA (c.getFloatRed() * warm.getFloatRed(),
                                                                          c.getFloatGreen() * warm.getFloatGreen(),
                                                                          c.getFloatBlue() * warm.getFloatBlue(),
                                                                          c.getFloatAlpha()));
            }
        }

        return image;
    }
}
