/*
 * Checks two look-and-feel classes, one choosing a label's font height and one drawing a menu bar.
 * For labels, the expected behaviour is a search: from 20 down in whole steps to the largest
 * height at which a fixed reference text fits the label's width, with 0.1 when not even 1 fits.
 * The tests measure that reference text themselves, so they follow whatever typeface the machine
 * has. For the menu bar, the image is rendered and its dark pixels are located.
 */
#include "controls/LabelLookAndFeel.h"
#include "controls/PopupMenuLookAndFeel.h"
#include "unit/controls/ControlsTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ControlsTest;

namespace
{
    float referenceWidthAt (float height)
    {
        return juce::Font (height).getStringWidthFloat (VELTdBLabelLookAndFeel::referenceText);
    }

    // The label's text is a parameter, but the height depends on the width alone; 30 is just a
    // fixed label height.
    float fontHeightFor (VELTdBLabelLookAndFeel& look, int labelWidth, const juce::String& text = "-12.25 dB")
    {
        juce::Label label ({}, text);
        label.setSize (labelWidth, 30);
        return look.getLabelFont (label).getHeight();
    }
}

TEST (VELTdBLabelLookAndFeel, LargestHeightAtWhichTheReferenceFits)
{
    // If text measured as nearly nothing, every height would fit and the cases below would prove
    // nothing.
    ASSERT_GT (referenceWidthAt (20.0f), 20.0f) << "the test needs a typeface that measures text";

    struct Case { const char* what; int width; float height; };
    // Label widths are whole pixels, so the measured width is rounded up to the first that fits.
    // One pixel less is always below the measured width, which forces the next step, 19.
    const Case cases[] = {
        { "wide", 500, 20.0f },
        { "just wide enough for 20", (int) std::ceil (referenceWidthAt (20.0f)), 20.0f },
        { "a pixel short of 20", (int) std::ceil (referenceWidthAt (20.0f)) - 1, 19.0f },
        { "wide enough for 12", (int) std::ceil (referenceWidthAt (12.0f)), 12.0f },
        { "wide enough for 5", (int) std::ceil (referenceWidthAt (5.0f)), 5.0f },
        { "wide enough for 1", (int) std::ceil (referenceWidthAt (1.0f)), 1.0f },
    };

    VELTdBLabelLookAndFeel look;

    for (const auto& c : cases)
        EXPECT_EQ (fontHeightFor (look, c.width), c.height) << c.what << ", width " << c.width;
}

TEST (VELTdBLabelLookAndFeel, ShrinksStepByStepWithTheWidth)
{
    VELTdBLabelLookAndFeel look;
    auto previous = 20.0f;

    for (int width = 120; width >= 0; --width)
    {
        const auto height = fontHeightFor (look, width);
        EXPECT_LE (height, previous) << width;
        // The height is either the 0.1 fallback or a whole number at which the reference fits.
        EXPECT_TRUE (height == 0.1f || (height == std::floor (height) && referenceWidthAt (height) <= (float) width)) << width;
        // The next step up must not fit, or a larger font was missed: a result of 7 means 8 is too
        // wide, and 0.1 means 1 is too wide.
        EXPECT_TRUE (height >= 20.0f || referenceWidthAt (height < 1.0f ? 1.0f : height + 1.0f) > (float) width) << width;
        previous = height;
    }
}

TEST (VELTdBLabelLookAndFeel, ALabelTooNarrowForAnyHeightGetsTheSmallestFont)
{
    VELTdBLabelLookAndFeel look;

    EXPECT_EQ (fontHeightFor (look, 0), 0.1f);
    EXPECT_EQ (fontHeightFor (look, 1), 0.1f);

    // Each call starts again from 20, whatever the previous one left behind.
    EXPECT_EQ (fontHeightFor (look, 500), 20.0f);
}

TEST (VELTdBLabelLookAndFeel, IgnoresTheLabelsOwnTextAndFont)
{
    VELTdBLabelLookAndFeel look;
    juce::Label label ({}, "OFF");
    // Bold and 40 high, so that any influence of the label's own font would show in the checks.
    label.setFont (juce::Font (40.0f, juce::Font::bold));
    label.setSize ((int) std::ceil (referenceWidthAt (20.0f)), 30);

    const auto font = look.getLabelFont (label);

    EXPECT_EQ (font.getHeight(), 20.0f);
    EXPECT_FALSE (font.isBold());
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (VELTdBLabelLookAndFeel, ServesOtherThreadsThroughTheMessageThread)
{
    VELTdBLabelLookAndFeel look;
    juce::Label label ({}, "0.0 dB");
    label.setSize (500, 30);

    // A negative height means no answer yet; the value is atomic because the reader writes it
    // while this thread polls it.
    std::atomic<float> height { -1.0f };
    std::thread reader ([&] { height = look.getLabelFont (label).getHeight(); });

    // Waiting comes before join, because a blocked join would keep this thread from serving the
    // reader's request.
    EXPECT_TRUE (waitUntil ([&] { return height.load() >= 0.0f; }));
    reader.join();
    EXPECT_EQ (height.load(), 20.0f);
}

//==============================================================================
namespace
{
    struct OneMenu : public juce::MenuBarModel
    {
        juce::StringArray getMenuBarNames() override                  { return { "Config" }; }
        juce::PopupMenu getMenuForIndex (int, const juce::String&) override { return {}; }
        void menuItemSelected (int, int) override {}
    };
}

TEST (PopupMenuLookandFeel, LightGreyBarWithBlackCentredNames)
{
    PopupMenuLookandFeel look;
    OneMenu model;
    juce::MenuBarComponent bar (&model);
    bar.setLookAndFeel (&look);
    bar.setSize (200, look.getDefaultMenuBarHeight());

    const auto textWidth = look.getMenuBarFont (bar, 0, "Config").getStringWidthFloat ("Config");
    const auto itemWidth = look.getMenuBarItemWidth (bar, 0, "Config");
    // The text width is rounded up and given 10 pixels on either side: a text 38.4 wide makes an
    // item of 39 + 20 = 59.
    EXPECT_EQ (itemWidth, (int) std::ceil (textWidth) + 20);

    const auto image = render (bar);
    int dark = 0, outside = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // Light grey has a brightness of about 0.83 and black 0, so one half separates text
            // from bar.
            const bool isText = pixel.getBrightness() < 0.5f;
            dark += isText ? 1 : 0;
            // Counts dark pixels in the side margins; for an item 59 wide, text may cover columns
            // 10 to 48.
            outside += isText && ! juce::Rectangle<int> (10, 0, itemWidth - 20, image.getHeight()).contains (x, y) ? 1 : 0;
        }
    }

    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::lightgrey);
    EXPECT_EQ (image.getPixelAt (199, image.getHeight() - 1), juce::Colours::lightgrey);
    EXPECT_GT (dark, 10) << "the item name is drawn";
    EXPECT_EQ (outside, 0) << "the name is centred in its item";

    // Detaches the look before either object is destroyed.
    bar.setLookAndFeel (nullptr);
}
