#include "controls/PanelBackground.h"
#include "layout/PanelLayout.h"

#include <Pictures.h>
#include <gtest/gtest.h>

// The copies the panel shows at its first size are stored ready-made; each must be the drawing
// of its density resampled as the panel resamples it, or the panel would look different there.
TEST (PanelBackground, TheCopiesAtTheFirstSizeAreTheDrawingsResampled)
{
    struct Case { const char* what; const char* drawing; int drawingSize; const char* copy; int copySize; int scale; };
    const Case cases[] {
        { "released", VELTBIN::temp_binary_data_10, VELTBIN::temp_binary_data_10Size,
          VELTBIN::background_released_default_png, VELTBIN::background_released_default_pngSize, 1 },
        { "pressed", VELTBIN::temp_binary_data_11, VELTBIN::temp_binary_data_11Size,
          VELTBIN::background_pressed_default_png, VELTBIN::background_pressed_default_pngSize, 1 },
        { "released at 2x", VELTBIN::background_released_2x_png, VELTBIN::background_released_2x_pngSize,
          VELTBIN::background_released_default_2x_png, VELTBIN::background_released_default_2x_pngSize, 2 },
        { "pressed at 2x", VELTBIN::background_pressed_2x_png, VELTBIN::background_pressed_2x_pngSize,
          VELTBIN::background_pressed_default_2x_png, VELTBIN::background_pressed_default_2x_pngSize, 2 },
    };

    for (const auto& c : cases)
    {
        const auto drawing = juce::ImageFileFormat::loadFrom (c.drawing, (size_t) c.drawingSize);
        const auto copy = juce::ImageFileFormat::loadFrom (c.copy, (size_t) c.copySize);
        ASSERT_TRUE (drawing.isValid() && copy.isValid()) << c.what;

        const auto expected = PictureSet::resampled (drawing, c.scale * PanelLayout::defaultWidth, c.scale * PanelLayout::defaultHeight);
        ASSERT_EQ (copy.getBounds(), expected.getBounds()) << c.what;

        int differing = 0;

        for (int y = 0; y < copy.getHeight(); ++y)
            for (int x = 0; x < copy.getWidth(); ++x)
                differing += copy.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0) << c.what;
    }
}

// The start makes the first paint's picture beside putting the window on screen; it is worth
// making only if the panel's first paint, at the panel's size and the desktop's scale, takes it
// instead of decoding its own: at the default size, at a size the window was left at (one
// drawing from the full-size set, one from the half-size set), at each scale.
TEST (PanelBackground, ThePictureMadeAtTheStartIsTheOneTheFirstPaintTakes)
{
    struct Case { int width, height; };

    for (const auto& size : { Case { PanelLayout::defaultWidth, PanelLayout::defaultHeight }, Case { 480, 515 }, Case { 220, 236 } })
    {
        for (const auto scale : { 1.0f, 1.5f, 2.0f })
        {
            SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height) + " at " + juce::String (scale));
            PictureSet::forgetPrepared();
            PanelBackground::reserveFirst (size.width, size.height, scale)();
            ASSERT_EQ (PictureSet::countPrepared(), 1u);

            juce::Image screen (juce::Image::ARGB, physicalLength (size.width, scale), physicalLength (size.height, scale), true);
            juce::Graphics g (screen);
            g.addTransform (juce::AffineTransform::scale (scale));
            PanelBackground().draw (g, false, { size.width, size.height });

            EXPECT_EQ (PictureSet::countPrepared(), 0u) << "the first paint made its own picture";
        }
    }
}
