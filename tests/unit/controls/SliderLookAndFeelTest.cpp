/*
 * Draws faders and a rotary knob into images and checks the pixels against stored pictures or
 * against geometry worked out by hand. The fader tests use two setups: HeldFader, a bare holder
 * whose thumb pictures the test fills in itself, and GroupUnderTest, a whole stereo group that
 * scales its own pictures. compareWithThumbs builds the expected image from one thumb and its
 * places, so position, clipping and content are checked together. The knob test has no picture to
 * compare with, so it measures the area and centre of gravity of the painted dot.
 */
#include "unit/controls/GroupUnderTest.h"
#include "controls/RotarySliderLookAndFeel.h"

#include <gtest/gtest.h>

using namespace ControlsTest;

namespace
{
    // Looks at alpha alone, so one faintly covered pixel already makes an image non-empty. An
    // image without width or height counts as empty.
    bool isEmpty (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }

    /** Says where `rendering` differs from `thumb` drawn with its top-left at each of `places`
        (clipped to `clip`) on an otherwise empty image; empty when they agree.
    */
    std::string compareWithThumbs (const juce::Image& rendering, const juce::Image& thumb,
                                   std::initializer_list<juce::Point<int>> places, juce::Rectangle<int> clip)
    {
        for (int y = 0; y < rendering.getHeight(); ++y)
        {
            for (int x = 0; x < rendering.getWidth(); ++x)
            {
                auto expected = juce::Colours::transparentBlack;

                // Where two thumbs overlap, the later place replaces the earlier one without
                // blending. `clip` is in the coordinates of the rendering, not of the thumb.
                for (auto place : places)
                    if (clip.contains (x, y) && thumb.getBounds().contains (x - place.x, y - place.y))
                        expected = thumb.getPixelAt (x - place.x, y - place.y);

                // A distance of up to 2 is taken as rounding from blending the picture into the
                // image.
                if (channelDistance (rendering.getPixelAt (x, y), expected) > 2)
                    return "first difference at " + juce::Point<int> (x, y).toString().toStdString();
            }
        }

        return {};
    }

    /** A fader inside a holder of thumb pictures, as a stereo group holds its two. */
    struct HeldFader : public juce::Component,
                       public FaderThumbSource
    {
        HeldFader()
        {
            fader.setSliderStyle (juce::Slider::LinearVertical);
            fader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            addAndMakeVisible (fader);
        }

        const FaderThumbs& getThumbs() const noexcept override { return thumbs; }

        // Declared before the fader, so the pictures outlive it: members are destroyed in reverse
        // order.
        FaderThumbs thumbs;
        juce::Slider fader;
    };

    // Partly transparent edge pixels do not count, so a result above zero proves that the thumb
    // has a solid part.
    int countOpaquePixels (const juce::Image& image)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getAlpha() == 255 ? 1 : 0;

        return count;
    }
}

TEST (VeltSliderLookAndFeel, ThumbRadiusIsHalfTheCurrentThumbHeight)
{
    VeltSliderLookAndFeel look;
    HeldFader held;
    auto& fader = held.fader;
    juce::Slider plain;

    EXPECT_EQ (look.getSliderThumbRadius (fader), 0) << "before the thumbs are scaled";

    // Integer division drops the half: 33 / 2 gives 16, 23 / 2 gives 11 and 1 / 2 gives 0. The
    // radius is asked for after each change, so one remembered from an earlier picture would fail.
    for (auto [height, radius] : { std::pair (33, 16), std::pair (23, 11), std::pair (1, 0) })
    {
        held.thumbs.current = juce::Image (juce::Image::ARGB, 10, height, true);
        EXPECT_EQ (look.getSliderThumbRadius (fader), radius) << height;
        EXPECT_EQ (look.getSliderThumbRadius (plain), 0) << "a slider of no group has no thumb";
    }
}

TEST (VeltSliderLookAndFeel, ThumbsSitAtTheValuePositionsOfTheirFaders)
{
    struct Case
    {
        const char* what;
        double sx, sy;
        juce::Point<int> leftThumbAtTop, rightThumbAtBottom;
        juce::Rectangle<int> clip;
    };

    // At the design size the travel is 321 - 2 * 16 = 289, so the lower thumb spans 5 + 289 = 294
    // to 327 while its fader ends at 326. In the default window the travel is 220 - 2 * 11 = 198,
    // and the thumb spans 201 to 224 against an end of 223.
    const Case cases[] = {
        // The 33-pixel thumb at the bottom value reaches one pixel past the fader and is clipped.
        { "design size", 1.0, 1.0, { 0, 5 }, { 32, 5 + 289 }, { 0, 0, 65, 5 + 321 } },
        { "default window", 370.0 / 540.0, 397.0 / 580.0, { 0, 3 }, { 22, 3 + 220 - 22 }, { 0, 0, 45, 3 + 220 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GroupUnderTest t ("sliderGroupIn", inputRange());
        t.group.setBounds (t.group.getNewPos (c.sx, c.sy));
        t.group.setLevels (34.0, 0.0);

        // Read after the resize, because scaling replaces the pictures.
        const auto thumb = t.thumbs().current;
        ASSERT_GT (countOpaquePixels (thumb), 0) << "the comparison needs a visible thumb";

        EXPECT_EQ (compareWithThumbs (render (t.group), thumb, { c.leftThumbAtTop, c.rightThumbAtBottom }, c.clip), "");
    }
}

TEST (VeltSliderLookAndFeel, ThumbsOnADesktopScaledByTwoAreDrawnFromTheDoubleSizePictures)
{
    GroupUnderTest t ("sliderGroupIn", inputRange());
    t.group.setLevels (34.0, 0.0);
    const auto normal = juce::ImageFileFormat::loadFrom (VELTBIN::fader_thumb_2x_png, (size_t) VELTBIN::fader_thumb_2x_pngSize);

    // Twice the places and the clip of the design size (see above).
    EXPECT_EQ (compareWithThumbs (renderAtScale (t.group, 2.0f), normal, { { 0, 10 }, { 64, 10 + 2 * 289 } }, { 0, 0, 130, 2 * (5 + 321) }), "");

    // The link's highlighted pictures, with their red line as thin on the screen as at scale 1.
    t.link();
    // Linking alone leaves the current picture as it was; this call swaps in the highlighted one.
    t.group.switchLookAndFeel();
    ASSERT_EQ (t.thumbs().current, t.thumbs().highlight);
    const auto lined = t.look.thumbAtScale (true, 22, 33, 2.0f);
    ASSERT_EQ (lined.getBounds(), normal.getBounds());
    EXPECT_EQ (compareWithThumbs (renderAtScale (t.group, 2.0f), lined, { { 0, 10 }, { 64, 10 + 2 * 289 } }, { 0, 0, 130, 2 * (5 + 321) }), "");

    const auto highlighted = juce::ImageFileFormat::loadFrom (VELTBIN::fader_thumb_highlighted_2x_png, (size_t) VELTBIN::fader_thumb_highlighted_2x_pngSize);
    // Counts the rows of column x in which the lined picture differs from the highlighted picture
    // without its line. Differences up to 4 are ignored as rounding.
    const auto redRows = [&] (int x)
    {
        int rows = 0;

        for (int y = 0; y < lined.getHeight(); ++y)
            rows += channelDistance (lined.getPixelAt (x, y), highlighted.getPixelAt (x, y)) > 4 ? 1 : 0;

        return rows;
    };
    // Scale 1's half-pixel line through the middle of row 16 becomes a one-pixel line on the
    // boundary between rows 32 and 33.
    EXPECT_EQ (redRows (22), 2) << "across the middle of the 66-pixel picture";
    // One design pixel is two pixels here, so columns 0 and 1 stay clear and the line begins in
    // column 2.
    EXPECT_EQ (redRows (0), 0) << "inset by a pixel of the design size at each end";
    EXPECT_EQ (redRows (1), 0);
    EXPECT_EQ (redRows (2), 2);
}

TEST (VeltSliderLookAndFeel, NothingIsDrawnWithoutThumbsOrForHorizontalFaders)
{
    VeltSliderLookAndFeel look;
    HeldFader held;
    auto& fader = held.fader;
    fader.setLookAndFeel (&look);
    held.setBounds (0, 0, 25, 321);
    fader.setBounds (held.getLocalBounds());
    EXPECT_TRUE (isEmpty (render (fader))) << "no thumb yet";

    held.thumbs.current = held.thumbs.highlight = juce::Image (juce::Image::ARGB, 22, 33, false);
    // The image was created uncleared, so its pixels are undefined until this fill. Copies of a
    // juce::Image share their pixels, so one clear whitens both `current` and `highlight`.
    held.thumbs.current.clear (held.thumbs.current.getBounds(), juce::Colours::white);
    // The fader was laid out while it had no thumb, and its bounds do not change now. This call
    // makes it lay itself out again with the new radius.
    fader.lookAndFeelChanged();
    EXPECT_FALSE (isEmpty (render (fader)));

    juce::Slider plain (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    plain.setLookAndFeel (&look);
    plain.setBounds (fader.getBounds());
    EXPECT_TRUE (isEmpty (render (plain))) << "a slider of no group";
    plain.setLookAndFeel (nullptr);

    // The holder still has its pictures, so an empty image here comes from the style and not from
    // a missing thumb.
    fader.setSliderStyle (juce::Slider::LinearHorizontal);
    fader.setBounds (0, 0, 321, 25);
    EXPECT_TRUE (isEmpty (render (fader))) << "horizontal";

    fader.setLookAndFeel (nullptr);
}

TEST (VeltSliderLookAndFeel, HighlightedThumbCarriesOneThinRedCentreLine)
{
    GroupUnderTest t ("sliderGroupIn", inputRange());

    // Scaling again at the picture's own size, here and for a second group, must neither add a
    // second line nor draw on the normal picture.
    t.group.setBounds (t.group.getNewPos (1.0, 1.0));
    const auto again = t.look.scaledThumbs (1.0, 1.0);
    const auto normal = juce::ImageFileFormat::loadFrom (VELTBIN::temp_binary_data_8, (size_t) VELTBIN::temp_binary_data_8Size);

    // The highlighted picture as stored, without the line: the base from which the expected pixels
    // are computed.
    const auto pristine = juce::ImageFileFormat::loadFrom (VELTBIN::temp_binary_data_9, (size_t) VELTBIN::temp_binary_data_9Size);
    const auto& lined = t.thumbs().highlight;
    ASSERT_EQ (lined.getBounds(), pristine.getBounds());

    for (int y = 0; y < pristine.getHeight(); ++y)
    {
        for (int x = 0; x < pristine.getWidth(); ++x)
        {
            const auto original = pristine.getPixelAt (x, y);
            // The normal picture must match exactly, while the highlighted one may be off by 4
            // because the line is blended into it.
            EXPECT_LE (channelDistance (again.normal.getPixelAt (x, y), normal.getPixelAt (x, y)), 0) << x << ", " << y;

            // A 0.5-pixel line at y 16.5 covers half of row 16, from x 1 to x 21.
            const bool onLine = y == 16 && x >= 1 && x <= 20;
            // The line spans y 16.25 to 16.75. Covering half a pixel with opaque red looks the
            // same as covering all of it with red at alpha 0.5.
            const auto expected = onLine ? original.overlaidWith (juce::Colours::red.withAlpha (0.5f)) : original;
            EXPECT_LE (channelDistance (lined.getPixelAt (x, y), expected), 4) << x << ", " << y;
            EXPECT_LE (channelDistance (again.highlight.getPixelAt (x, y), expected), 4) << x << ", " << y;
        }
    }
}

TEST (VeltRotarySliderLookAndFeel, DotGeometry)
{
    struct Case
    {
        juce::Rectangle<int> area;
        float sliderPos;
        juce::Point<float> centre;
        float diameter;
    };

    // JUCE measures rotary angles clockwise from the top. The range runs from 225 to 495 degrees,
    // so 0.0 points to the lower left, 1.0 to the lower right, and 0.5 gives 2 pi, straight up.
    const auto start = 1.25f * juce::MathConstants<float>::pi;
    const auto end = 2.75f * juce::MathConstants<float>::pi;
    const auto diagonal = 38.4f * std::sqrt (0.5f);

    // r is 0.4 times the smaller side, the dot's centre lies 0.96 r from the middle and its
    // diameter is 0.3 r. A side of 60 gives r = 24, a distance of 23.04 and a diameter of 7.2.
    const Case cases[] = {
        // r = 40: the dot's centre is 38.4 pixels from the middle, its diameter 12.
        { { 0, 0, 100, 100 }, 0.5f, { 50.0f, 11.6f }, 12.0f },
        { { 0, 0, 100, 100 }, 0.0f, { 50.0f - diagonal, 50.0f + diagonal }, 12.0f },
        { { 0, 0, 100, 100 }, 1.0f, { 50.0f + diagonal, 50.0f + diagonal }, 12.0f },
        // The smaller side sets r = 24; the area's origin moves the dot.
        { { 10, 20, 100, 60 }, 0.5f, { 60.0f, 50.0f - 23.04f }, 7.2f },
    };

    const auto dotColour = juce::Colour (0xff10c040);
    VeltRotarySliderLookAndFeel look;
    juce::Slider knob;
    knob.setColour (juce::Slider::thumbColourId, dotColour);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString() + " at " + juce::String (c.sliderPos));
        juce::Image image (juce::Image::ARGB, 120, 120, true);
        {
            // The inner block ends the graphics context before the pixels are read, so all drawing
            // has reached the image.
            juce::Graphics g (image);
            look.drawRotarySlider (g, c.area.getX(), c.area.getY(), c.area.getWidth(), c.area.getHeight(),
                                   c.sliderPos, start, end, knob);
        }

        // Alpha serves as the covered share of a pixel: its sum is the painted area, and the
        // alpha-weighted mean position is the centre to a fraction of a pixel.
        double coverage = 0.0, sumX = 0.0, sumY = 0.0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);

                if (pixel.getAlpha() == 0)
                    continue;

                // Edge pixels lose precision when unpremultiplied; the inner ones show the colour.
                if (pixel.getAlpha() > 200)
                {
                    EXPECT_LE (channelDistance (pixel.withAlpha ((juce::uint8) 255), dotColour), 3) << x << ", " << y;
                }

                const auto a = pixel.getFloatAlpha();
                coverage += a;
                // Adding 0.5 moves from the pixel's corner to its centre; without it both means
                // would be half a pixel too small.
                sumX += a * (x + 0.5);
                sumY += a * (y + 0.5);
            }
        }

        // A diameter of 12 gives about 113.1 with a tolerance of 5.7, so anything sizeable drawn
        // besides the dot fails too.
        const auto expectedArea = juce::MathConstants<double>::pi * c.diameter * c.diameter / 4.0;
        EXPECT_NEAR (coverage, expectedArea, expectedArea * 0.05);
        EXPECT_NEAR (sumX / coverage, c.centre.x, 0.1);
        EXPECT_NEAR (sumY / coverage, c.centre.y, 0.1);
    }
}
