#include "controls/PanelBackground.h"
#include "layout/PanelLayout.h"

#include <Pictures.h>
#include <gtest/gtest.h>

// The copy the panel shows at its first size is stored ready-made; it must be the full-size
// drawing resampled as the panel resamples it, or the panel would look different at that size.
TEST (PanelBackground, TheCopyAtTheFirstSizeIsTheFullSizeDrawingResampled)
{
    struct Case { const char* what; const char* full; int fullSize; const char* copy; int copySize; };
    const Case cases[] {
        { "released", VELTBIN::temp_binary_data_10, VELTBIN::temp_binary_data_10Size,
          VELTBIN::background_released_default_png, VELTBIN::background_released_default_pngSize },
        { "pressed", VELTBIN::temp_binary_data_11, VELTBIN::temp_binary_data_11Size,
          VELTBIN::background_pressed_default_png, VELTBIN::background_pressed_default_pngSize },
    };

    for (const auto& c : cases)
    {
        const auto full = juce::ImageFileFormat::loadFrom (c.full, (size_t) c.fullSize);
        const auto copy = juce::ImageFileFormat::loadFrom (c.copy, (size_t) c.copySize);
        ASSERT_TRUE (full.isValid() && copy.isValid()) << c.what;

        const auto expected = PictureSet::resampled (full, PanelLayout::defaultWidth, PanelLayout::defaultHeight);
        ASSERT_EQ (copy.getBounds(), expected.getBounds()) << c.what;

        int differing = 0;

        for (int y = 0; y < copy.getHeight(); ++y)
            for (int x = 0; x < copy.getWidth(); ++x)
                differing += copy.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0) << c.what;
    }
}
