#include "unit/controls/ControlsTestHelpers.h"
#include "unit/panel/PanelFixture.h"
#include "controls/FaceplateStyle.h"
#include "layout/PanelLayout.h"

#include <Pictures.h>

using namespace ControlsTest;

namespace
{
    juce::Image decoded (const char* data, int size)
    {
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 0)
                    return false;

        return true;
    }

    /** How hard the edges in an area are: the largest brightness step between two neighbouring
        pixels of a row, as a fraction of the area's whole brightness range. A clean edge of
        lettering steps most of the range at once (near 1); a stretched one ramps over two or
        more pixels (near a half or less).
    */
    double edgeHardness (const juce::Image& image, juce::Rectangle<int> area)
    {
        float lowest = 1.0f, highest = 0.0f, largestStep = 0.0f;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto here = image.getPixelAt (x, y).getPerceivedBrightness();
                lowest = juce::jmin (lowest, here);
                highest = juce::jmax (highest, here);

                if (x > area.getX())
                    largestStep = juce::jmax (largestStep, std::abs (here - image.getPixelAt (x - 1, y).getPerceivedBrightness()));
            }
        }

        return highest > lowest ? largestStep / (highest - lowest) : 0.0;
    }

    /** What the panel showed on a scaled desktop before it had pictures for it: its picture at
        the logical size, stretched by the desktop's scale.
    */
    juce::Image stretched (const juce::Image& logical, float scale)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) logical.getWidth() * scale),
                           juce::roundToInt ((float) logical.getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.drawImageAt (logical, 0, 0);
        return image;
    }

    /** The smallest rectangle holding every pixel in which two pictures of one size differ. */
    juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
    {
        juce::Rectangle<int> area;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 0)
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });

        return area;
    }

    juce::Colour brightestIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        auto brightest = juce::Colours::black;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > brightest.getPerceivedBrightness())
                    brightest = image.getPixelAt (x, y);

        return brightest;
    }

    /** The number "34" at the top of the input's left scale, on the picture at the reference size. */
    const juce::Rectangle<int> topInputScaleLabel { 66, 136, 20, 16 };
}

class ScaledPanel : public PanelFixture
{
protected:
    /** The panel's picture painted at scale, without its controls. */
    juce::Image paintedPicture (float scale)
    {
        const auto menu = panel->getMenuBarHeight();
        juce::Image image (juce::Image::ARGB, physicalLength (panel->getWidth(), scale), physicalLength (panel->getHeight(), scale), true);

        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            panel->paint (g);
        }

        return image.getClippedImage ({ 0, physicalLength (menu, scale), image.getWidth(), image.getHeight() - physicalLength (menu, scale) }).createCopy();
    }

    /** An area given at the reference size, at the panel's current size and scale, in picture pixels. */
    juce::Rectangle<int> onPicture (juce::Rectangle<int> reference, float scale)
    {
        const auto sx = (float) panel->getWidth() / (float) PanelLayout::referenceWidth * scale;
        const auto sy = (float) (panel->getHeight() - panel->getMenuBarHeight()) / (float) PanelLayout::referenceHeight * scale;
        return reference.toFloat().transformedBy (juce::AffineTransform::scale (sx, sy)).getSmallestIntegerContainer();
    }

    /** A point given at the reference size, at the panel's current size and scale, in picture pixels. */
    juce::Point<float> onPicture (juce::Point<float> reference, float scale)
    {
        const auto sx = (float) panel->getWidth() / (float) PanelLayout::referenceWidth * scale;
        const auto sy = (float) (panel->getHeight() - panel->getMenuBarHeight()) / (float) PanelLayout::referenceHeight * scale;
        return reference.transformedBy (juce::AffineTransform::scale (sx, sy));
    }
};

TEST_F (ScaledPanel, AtTheFullSizeEachScaleShowsThePictureDrawnForIt)
{
    waitForReadyPanel();

    struct Case { float scale; const char* data; int size; };
    const Case cases[] {
        { 1.0f, VELTBIN::temp_binary_data_10, VELTBIN::temp_binary_data_10Size },
        { 2.0f, VELTBIN::background_released_2x_png, VELTBIN::background_released_2x_pngSize },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (samePixels (paintedPicture (c.scale), decoded (c.data, c.size))) << "at scale " << c.scale;
}

TEST_F (ScaledPanel, AScaleLabelHasAHardEdgeOnScaledDesktops)
{
    struct Case { float scale; double atLeast; };

    for (const auto& c : { Case { 2.0f, 0.85 }, Case { 1.5f, 0.7 } })
    {
        panel->setSize (370, 397 + panel->getMenuBarHeight());
        const auto label = onPicture (topInputScaleLabel, c.scale);

        const auto sharp = edgeHardness (paintedPicture (c.scale), label);
        const auto before = edgeHardness (stretched (paintedPicture (1.0f), c.scale), label);

        EXPECT_GE (sharp, c.atLeast) << "at scale " << c.scale;
        EXPECT_GT (sharp, before + 0.15) << "at scale " << c.scale << ", sharper than the stretched picture";
    }
}

TEST_F (ScaledPanel, ALitMuteButtonShowsThePressedPictureAtTwiceTheSize)
{
    waitForReadyPanel();
    auto& mute = button ("MuteIn");
    mute.setToggleState (true, juce::dontSendNotification);

    const auto menu = panel->getMenuBarHeight();
    const auto pressed = decoded (VELTBIN::background_pressed_2x_png, VELTBIN::background_pressed_2x_pngSize);
    const auto piece = pressed.getClippedImage ((mute.getBounds() - juce::Point<int> (0, menu)) * 2).createCopy();

    EXPECT_TRUE (samePixels (renderAtScale (mute, 2.0f), piece));
}

TEST_F (ScaledPanel, TheBlankPanelWritesItsStatusCentredOverTheControlsAtEverySizeAndScale)
{
    struct Case { int width; int height; float scale; };
    const Case cases[] {
        { 540, 580, 1.0f }, { 540, 580, 2.0f },
        { 370, 397, 1.0f }, { 370, 397, 2.0f },
        { 219, 235, 1.0f }, { 219, 235, 2.0f },
    };

    const auto sizeOf = [this] (const Case& c) { panel->setSize (c.width, c.height + panel->getMenuBarHeight()); };
    const auto named = [] (const Case& c) { return juce::String (c.width) + " x " + juce::String (c.height) + " at scale " + juce::String (c.scale); };

    waitForReadyPanel();
    std::vector<juce::Image> shown;

    for (const auto& c : cases)
    {
        sizeOf (c);
        shown.push_back (paintedPicture (c.scale));
    }

    const auto controls = PanelLayout::controlsArea();

    // Every state's line, the longest one's too, fits the controls' area.
    for (const auto status : { MicrophoneStatus::notConnected, MicrophoneStatus::noAccess,
                               MicrophoneStatus::waitingForSoundCard, MicrophoneStatus::controlsNotMatched,
                               MicrophoneStatus::chosenNotConnected })
    {
        backend.reportedStatus = status;
        sim().unplug();
        ASSERT_TRUE (waitUntil ([&] { return panel->getStatusLine() == StatusLine::forStatus (status); }));

        for (size_t i = 0; i < std::size (cases); ++i)
        {
            const auto& c = cases[i];
            const auto where = panel->getStatusLine()->state + ", " + named (c);
            sizeOf (c);
            const auto blank = paintedPicture (c.scale);
            const auto written = differingArea (blank, shown[i]);

            ASSERT_FALSE (written.isEmpty()) << where;
            EXPECT_TRUE (onPicture (controls, c.scale).contains (written)) << where << ": " << written.toString();

            // Within a pixel and a half: the smoothed edges of the plate reach into the pixels
            // around it by less than one, unevenly.
            const auto centre = onPicture (controls.getCentre().toFloat(), c.scale);
            EXPECT_NEAR (written.toFloat().getCentreX(), centre.x, 1.5f) << where;
            EXPECT_NEAR (written.toFloat().getCentreY(), centre.y, 1.5f) << where;

            // Set as the faceplate's captions are: in its lettering's colour, which the plate's own
            // picture has nowhere in that place.
            if (c.width == PanelLayout::referenceWidth)
            {
                EXPECT_LE (channelDistance (brightestIn (blank, written), FaceplateStyle::Colour::lettering), 8) << where;
                EXPECT_GT (channelDistance (brightestIn (shown[i], written), FaceplateStyle::Colour::lettering), 8) << where;
            }
        }

        sim().plug();
        waitForReadyPanel();
    }

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        sizeOf (cases[i]);
        EXPECT_TRUE (samePixels (paintedPicture (cases[i].scale), shown[i])) << named (cases[i]) << ": the line goes with the microphone shown";
    }
}
