/*
 * Checks where the panel puts its children and which picture it paints. The first two tests
 * compare the layout function alone with tables of pixel rectangles; the others build a real panel
 * and look at its children's bounds and at painted pixels. Panel coordinates include the menu bar,
 * so expected rectangles are moved down by its height, while pictures are compared with that strip
 * cut off. The wanted pictures are made here from the embedded image data.
 */
#include "panel/MainComponent.h"
#include "layout/PanelLayout.h"
#include "unit/TestHelpers.h"

#include <Pictures.h>
#include <gtest/gtest.h>

namespace
{
    struct Placed { const PanelLayout::Fraction& where; juce::Rectangle<int> expected; };

    // Checks place() for one panel size. Adding top to the expected rectangle afterwards says that
    // it shifts y alone: with top 24 the 84, 514, 73, 44 of muteIn becomes 84, 538, 73, 44.
    void expectTable (std::initializer_list<Placed> table, float w, float h, int top)
    {
        for (const auto& row : table)
            EXPECT_EQ (PanelLayout::place (row.where, w, h, top), row.expected.translated (0, top))
                << "at " << w << " x " << h << ", expected " << row.expected.toString();
    }
}

// With truncation a left fraction of 0.157, say, gives 84.78 at width 540 and so 84, where
// rounding would give 85. The tops of muteIn and muteOut differ by a pixel here, 514 against 513,
// yet meet at 351 in the smaller size below, so neither number may be evened out.
TEST (PanelLayout, PlacesAtFullSizeTruncatingSinglePrecisionProducts)
{
    using namespace PanelLayout;
    for (int top : { 0, 24 })
        expectTable ({ { muteIn, { 84, 514, 73, 44 } },
                       { muteOut, { 383, 513, 73, 44 } },
                       { inLeftLabel, { 38, 462, 72, 34 } },
                       { inRightLabel, { 130, 462, 72, 34 } },
                       { outLeftLabel, { 339, 462, 72, 34 } },
                       { outRightLabel, { 431, 462, 72, 34 } },
                       { monitorLabel, { 239, 385, 65, 41 } },
                       { monitorKnob, { 228, 247, 84, 84 } } },
                     540.0f, 580.0f, top);
}

TEST (PanelLayout, PlacesAtTheDefaultSize)
{
    using namespace PanelLayout;
    for (int top : { 0, 24 })
        expectTable ({ { muteIn, { 58, 351, 50, 30 } },
                       { muteOut, { 263, 351, 50, 30 } },
                       { inLeftLabel, { 26, 316, 49, 23 } },
                       { inRightLabel, { 89, 316, 49, 23 } },
                       { outLeftLabel, { 232, 316, 49, 23 } },
                       { outRightLabel, { 295, 316, 49, 23 } },
                       { monitorLabel, { 163, 264, 45, 28 } },
                       { monitorKnob, { 156, 169, 57, 57 } } },
                     370.0f, 397.0f, top);
}

namespace
{
    /** The panel with its settings in a folder of its own. */
    struct PanelFrame : public testing::Test
    {
        void SetUp() override
        {
            ::setenv ("XDG_CONFIG_HOME", settingsFolder.getFile().getFullPathName().toRawUTF8(), 1);
            // Built after the variable is set, so that the new folder is already in force when the
            // panel looks for its settings.
            panel = std::make_unique<MainComponent>();
            menu = panel->getMenuBarHeight();
        }

        // Looks at direct children and returns the first with that name. Throwing on a miss ends
        // the test with the name in the message, and lets callers take a reference without a null
        // check.
        juce::Component& child (const juce::String& name)
        {
            for (auto* c : panel->getChildren())
                if (c->getName() == name)
                    return *c;

            throw std::runtime_error ("no child " + name.toStdString());
        }

        /** The picture area of the painted panel. */
        juce::Image paintedPicture()
        {
            juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
            juce::Graphics g (image);
            // Calling paint() directly draws the panel without its children, so buttons and labels
            // do not disturb the comparison.
            panel->paint (g);
            return image.getClippedImage ({ 0, menu, panel->getWidth(), panel->getHeight() - menu }).createCopy();
        }

        static juce::Image scaled (const char* data, int size, int w, int h)
        {
            return juce::ImageCache::getFromMemory (data, size).createCopy().rescaled (w, h, juce::Graphics::highResamplingQuality);
        }

        static bool samePixels (const juce::Image& a, const juce::Image& b)
        {
            if (a.getBounds() != b.getBounds())
                return false;

            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                        return false;

            return true;
        }

        /** Mean difference per colour channel, 0 to 255. */
        static double meanDifference (const juce::Image& a, const juce::Image& b)
        {
            jassert (a.getBounds() == b.getBounds());
            double sum = 0.0;

            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                {
                    const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                    sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
                }

            // Alpha is left out. At 228 x 245 the divisor is 167580, so a mean of 0.05 stands for
            // 8379 steps of difference over the whole picture.
            return sum / (3.0 * a.getWidth() * a.getHeight());
        }

        juce::TemporaryFile settingsFolder;
        std::unique_ptr<MainComponent> panel;
        int menu = 0;
    };
}

TEST_F (PanelFrame, StartsAtThePicturesFullSizeWithTheMenuBarAbove)
{
    EXPECT_GT (menu, 0);
    EXPECT_EQ (panel->getWidth(), 540);
    EXPECT_EQ (panel->getHeight(), 580 + menu);
    EXPECT_EQ (child ("MuteIn").getBounds(), juce::Rectangle<int> (84, 514 + menu, 73, 44));
    EXPECT_EQ (child ("VolMon").getBounds(), juce::Rectangle<int> (228, 247 + menu, 84, 84));
}

TEST_F (PanelFrame, NarrowPanelsUseTheHalfSizePictures)
{
    // As with a microphone shown: without one the panel writes its status over the picture.
    panel->enabledButtons (true);

    struct Case { int width; bool half; };
    // The height is the same in both cases, so the width alone decides: 228 still takes the
    // half-size picture, 229 the full one.
    for (const auto& c : { Case { 228, true }, Case { 229, false } })
    {
        const int height = 245;
        panel->setSize (c.width, height + menu);
        const auto painted = paintedPicture();

        const auto fromHalf = scaled (VELTBIN::temp_binary_data_6, VELTBIN::temp_binary_data_6Size, c.width, height);
        const auto fromFull = scaled (VELTBIN::temp_binary_data_10, VELTBIN::temp_binary_data_10Size, c.width, height);

        // The same picture scaled the same way matches but for a rounding at the far edges.
        const auto toHalf = meanDifference (painted, fromHalf);
        const auto toFull = meanDifference (painted, fromFull);
        // The painted picture must be close to one candidate and clearly away from the other, so
        // two candidates too alike to tell apart would fail as well.
        EXPECT_LT (c.half ? toHalf : toFull, 0.05) << c.width;
        EXPECT_GT (c.half ? toFull : toHalf, 0.5) << c.width;
    }
}

TEST_F (PanelFrame, AZeroSizedPanelKeepsItsPicturesAndPlacesItsChildrenAtZeroSize)
{
    panel->setSize (370, 397 + menu);
    const auto before = paintedPicture();

    panel->setSize (0, 0);
    EXPECT_TRUE (child ("MuteIn").getBounds().isEmpty());
    EXPECT_TRUE (child ("VolMon").getBounds().isEmpty());

    // Painted into a canvas of the old size, the kept picture is exactly the one from before.
    juce::Image canvas (juce::Image::ARGB, 370, 397 + menu, true);
    juce::Graphics g (canvas);
    // The panel is still 0 x 0 here, so what it draws has to come from a picture scaled for the
    // earlier size.
    panel->paint (g);
    EXPECT_TRUE (samePixels (canvas.getClippedImage ({ 0, menu, 370, 397 }).createCopy(), before));
}

TEST_F (PanelFrame, MuteButtonsShowThePressedPictureOnlyWhileOn)
{
    // At 540 x 580 the pictures are drawn unscaled, so the button's pixels can be compared exactly
    // with the same rectangle cut out of the picture.
    panel->setSize (540, 580 + menu);
    panel->enabledButtons (true);
    auto& mute = dynamic_cast<juce::Button&> (child ("MuteIn"));

    const auto look = [&]
    {
        return mute.createComponentSnapshot (mute.getLocalBounds());
    };
    const auto picture = [&] (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size).getClippedImage (mute.getBounds().translated (0, -menu)).createCopy();
    };

    EXPECT_TRUE (samePixels (look(), picture (VELTBIN::temp_binary_data_10, VELTBIN::temp_binary_data_10Size)));
    // No notification is sent: the look must follow the toggle state by itself, without a listener
    // being told.
    mute.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (samePixels (look(), picture (VELTBIN::temp_binary_data_11, VELTBIN::temp_binary_data_11Size)));
}
