#include "controls/FaceplateStyle.h"

#include <gtest/gtest.h>

namespace
{
    /** How many pixels a line of lettering covers, drawn white on black at eight times its size. */
    int inkOf (const juce::String& text, const juce::Font& font)
    {
        juce::Image image (juce::Image::RGB, 400 * 8, 30 * 8, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (8.0f));
        g.setColour (juce::Colours::white);
        FaceplateStyle::drawLettering (g, text, font, 2.0f, 15.0f, juce::Justification::left);

        int covered = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                covered += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;

        return covered;
    }
}

// The lettering's face has no menu arrow: without the fallback face the arrow of a menu path
// ("Help ▸ Troubleshooting") was set as nothing at all.
TEST (FaceplateStyle, ACharacterTheLetteringsFaceLacksIsSetInTheFallbackFace)
{
    const auto arrow = juce::String::fromUTF8 ("\xe2\x96\xb8");

    for (const auto bold : { false, true })
    {
        const auto font = FaceplateStyle::captionFont (10.5f, bold, 0.02f);
        EXPECT_FALSE (FaceplateStyle::glyphOutline (arrow, font).isEmpty()) << "bold " << bold;
        EXPECT_GT (inkOf ("Help " + arrow + " Troubleshooting", font), inkOf ("Help  Troubleshooting", font) + 8 * 8 * 4) << "bold " << bold;
    }
}
