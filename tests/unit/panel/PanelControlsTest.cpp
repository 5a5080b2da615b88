/*
 * Checks where the panel puts its controls, which looks they use, when they are shown and what
 * they draw, with the simulated microphone unplugged. The tests drive the panel directly: they
 * resize it, call enabledButtons and render it into images, so no device event is needed to bring
 * a control into view. The picture lies below the menu bar, so the bar's height, read once the
 * panel is built, enters into every size set here. One derived fixture starts a watch on the
 * display before the panel is built, to prove that building it maps no window.
 */
#include "layout/PanelLayout.h"
#include "unit/controls/ControlsTestHelpers.h"
#include "unit/panel/MappedWindows.h"
#include "unit/panel/PanelFixture.h"

#include <Pictures.h>
#include <gtest/gtest.h>

using namespace ControlsTest;

namespace
{
    /** The panel with no microphone attached, so that only the tests show and hide its controls.
        It builds a desktop window (its About dialog), which needs a display. */
    class PanelControls : public PanelFixture
    {
    protected:
        PanelControls() : PanelFixture (false) {}

        void SetUp() override
        {
            // This has to come before the panel is built, because building it is what needs the
            // display. A skip in SetUp also keeps the test body from running, so no test meets a
            // null panel.
            if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
                GTEST_SKIP() << "needs an X display (run under xvfb-run)";

            PanelFixture::SetUp();
            menuBarHeight = panel->getMenuBarHeight();
        }

        // Takes the size of the picture alone; the panel is made taller by the menu bar, so a 540
        // x 580 picture needs a panel of 580 + menuBarHeight.
        void setPictureSize (int width, int height)
        {
            panel->setSize (width, height + menuBarHeight);
        }

        int menuBarHeight = 0;
    };

    // Looks through JUCE's list of top-level windows, which holds hidden ones too, and matches
    // type and title. The dialog goes with the panel, so the pointer must not be used after the
    // panel is reset.
    juce::DialogWindow* findAboutDialog()
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (dialog->getName() == "About Kestrola")
                    return dialog;

        return nullptr;
    }
}

TEST_F (PanelControls, FaderGroupsSitOnThePictureBelowTheMenuBar)
{
    ASSERT_GT (menuBarHeight, 0) << "the menu bar is in the window on this platform";
    const auto m = menuBarHeight;

    struct Case { int width, height; juce::Rectangle<int> input, output; };
    // The bounds scale with the picture and the menu bar is added afterwards: at 370 x 397 the
    // input group's x is 94 * 370 / 540 = 64.4, so 64, and its y is 123 * 397 / 580 = 84.2, so 84
    // + m. The last case returns to the first size, so that rounding carried over from one resize
    // to the next would show.
    const Case cases[] = {
        { 540, 580, { 94, 123 + m, 65, 338 }, { 394, 123 + m, 65, 338 } },
        { 370, 397, { 64, 84 + m, 45, 231 }, { 270, 84 + m, 45, 231 } },
        { 540, 580, { 94, 123 + m, 65, 338 }, { 394, 123 + m, 65, 338 } },
    };

    // The first case is the size the panel was built at: no resize reaches the groups there.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        setPictureSize (c.width, c.height);

        EXPECT_EQ (inputGroup().getBounds(), c.input);
        EXPECT_EQ (outputGroup().getBounds(), c.output);

        // Both groups have their faders laid out for the thumbs of this size.
        for (auto* group : { &inputGroup(), &outputGroup() })
        {
            auto& fader = group->getRightSlider();
            const auto radius = fader.getLookAndFeel().getSliderThumbRadius (fader);
            EXPECT_GT (radius, 0);
            // The maximum lies at the top of the travel, one thumb radius below the fader's edge.
            // A fader still laid out for the thumb of an earlier size would give another position
            // here.
            EXPECT_FLOAT_EQ (fader.getPositionOfValue (fader.getMaximum()), (float) radius);
            EXPECT_GT (group->getLinkStep(), 0.0);
        }
    }
}

TEST_F (PanelControls, EveryControlHasItsLook)
{
    EXPECT_NE (dynamic_cast<VeltRotarySliderLookAndFeel*> (&knob().getLookAndFeel()), nullptr);

    // Kept by reference and compared by address below, so four separate looks of the same type
    // would fail.
    auto& faderLook = inputGroup().getLeftSlider().getLookAndFeel();
    EXPECT_NE (dynamic_cast<VeltSliderLookAndFeel*> (&faderLook), nullptr);

    for (auto* group : { &inputGroup(), &outputGroup() })
        for (auto* fader : { &group->getLeftSlider(), &group->getRightSlider() })
            EXPECT_EQ (&fader->getLookAndFeel(), &faderLook) << "one look for all four faders";

    const auto labels = readouts();
    // Without this count an empty list would let the loop below pass without checking anything.
    ASSERT_EQ (labels.size(), 5);

    for (auto* label : labels)
        EXPECT_NE (dynamic_cast<VELTdBLabelLookAndFeel*> (&label->getLookAndFeel()), nullptr);

    for (auto* c : panel->getChildren())
    {
        if (auto* bar = dynamic_cast<juce::MenuBarComponent*> (c))
        {
            EXPECT_NE (dynamic_cast<PopupMenuLookandFeel*> (&bar->getLookAndFeel()), nullptr);
            // The height read in SetUp is what setPictureSize and the expected bounds add, so it
            // has to agree with both the look's default and the bar's real height.
            EXPECT_EQ (menuBarHeight, bar->getLookAndFeel().getDefaultMenuBarHeight());
            EXPECT_EQ (bar->getHeight(), menuBarHeight);
        }
    }
}

TEST_F (PanelControls, FaderGroupsAreShownOnlyWhileTheDeviceIsReady)
{
    for (bool enable : { false, true, false })
    {
        // On the first pass the groups are still hidden and nothing is called, so that pass checks
        // the state the panel starts in. The third pass hides the groups after they have been
        // shown.
        if (enable)
            panel->enabledButtons (true);
        else if (inputGroup().isVisible())
            panel->enabledButtons (false);

        for (auto* group : { &inputGroup(), &outputGroup() })
        {
            EXPECT_EQ (group->isVisible(), enable);
            EXPECT_EQ (group->isEnabled(), enable);
        }
    }
}

TEST_F (PanelControls, TheWorkAfterTheFirstPaintRunsOnceAfterIt)
{
    int runs = 0;
    panel->afterFirstPaint = [&] { ++runs; };

    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (runs, 0) << "nothing before the panel paints";

    for (int paints = 1; paints <= 3; ++paints)
    {
        // A snapshot makes the panel paint without a window on screen. Posted messages are handled
        // before the count is read, so work put off until after the paint is counted too. Three
        // paints tell once from once per paint.
        panel->createComponentSnapshot (panel->getLocalBounds());
        ASSERT_TRUE (runPostedMessages());
        EXPECT_EQ (runs, 1) << "after paint " << paints;
    }
}

TEST_F (PanelControls, TheAboutDialogIsBuiltHiddenAndGoesWithThePanel)
{
    auto* dialog = findAboutDialog();
    ASSERT_NE (dialog, nullptr);

    EXPECT_FALSE (dialog->isVisible());
    EXPECT_FALSE (dialog->isOnDesktop());
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());
    EXPECT_FALSE (dialog->isResizable());
    auto* about = dynamic_cast<AboutWindow*> (dialog->getContentComponent());
    ASSERT_NE (about, nullptr);
    EXPECT_EQ (about->getBounds().getWidth(), 528);
    EXPECT_EQ (about->getBounds().getHeight(), 212);

    // The fixture's TearDown resets the panel again, which does nothing on an empty pointer. The
    // dialog is searched for afresh because the old pointer no longer points to a window.
    panel.reset();
    EXPECT_EQ (findAboutDialog(), nullptr);
}

namespace
{
    class PanelBuiltInSight : public PanelControls
    {
    protected:
        void SetUp() override
        {
            // The watch must begin before the base class builds the panel, since the display does
            // not report windows mapped earlier. With no display the watcher stays idle and the
            // base class then skips the test.
            mappedWindows = std::make_unique<MappedWindows>();
            PanelControls::SetUp();
        }

        std::unique_ptr<MappedWindows> mappedWindows;
    };
}

TEST_F (PanelBuiltInSight, BuildingThePanelPutsNoWindowOnScreen)
{
    // count() also returns 0 when there is no display to watch, so the zero below proves something
    // only if this holds.
    ASSERT_TRUE (mappedWindows->isWatching());

    // The hidden About dialog is made while the panel is built.
    EXPECT_EQ (mappedWindows->count(), 0);
}

//==============================================================================
namespace
{
    /** Says where the opaque pixels of `thumb`, placed at `topLeft` and clipped to `clip`, differ
        from the rendering; empty when they all agree. Transparent thumb pixels show the picture
        under them and are not compared.
    */
    std::string thumbMismatch (const juce::Image& rendering, const juce::Image& thumb,
                               juce::Point<int> topLeft, juce::Rectangle<int> clip)
    {
        // Counts the pixels really compared, so that a thumb that is fully transparent or wholly
        // outside the clip is reported and not taken for a match.
        int compared = 0;

        for (int y = 0; y < thumb.getHeight(); ++y)
        {
            for (int x = 0; x < thumb.getWidth(); ++x)
            {
                const auto p = topLeft + juce::Point<int> (x, y);
                const auto expected = thumb.getPixelAt (x, y);

                if (expected.getAlpha() != 255 || ! clip.contains (p))
                    continue;

                ++compared;

                // A distance of up to 2 still counts as equal; the first pixel beyond it ends the
                // search and is named by its place in the thumb and in the rendering.
                if (channelDistance (rendering.getPixelAt (p.x, p.y), expected) > 2)
                    return "thumb pixel " + juce::Point<int> (x, y).toString().toStdString() + " differs at " + p.toString().toStdString();
            }
        }

        return compared > 0 ? std::string() : "the thumb has no opaque pixel to compare";
    }

    void savePng (const juce::Image& image, const juce::String& name)
    {
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
        // A file output stream appends to an existing file, so an image left by an earlier run is
        // removed first. If the file cannot be opened nothing is written, and the test goes on, as
        // no check reads the image.
        file.deleteFile();
        juce::FileOutputStream stream (file);

        if (stream.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, stream);
    }
}

TEST_F (PanelControls, ControlsAreDrawnOverTheirPlacesOnThePicture)
{
    struct Case { int width, height; };
    const Case cases[] = { { 540, 580 }, { 370, 397 }, { 219, 235 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        setPictureSize (c.width, c.height);
        panel->enabledButtons (true);

        // One panel goes through every size; the readouts start each one empty.
        for (auto* label : readouts())
            label->setText ({}, juce::dontSendNotification);

        // Left thumbs at the top of their travel, right ones at the bottom, the knob at 12 o'clock.
        inputGroup().setLevels (34.0, 0.0);
        outputGroup().setLevels (0.0, -40.0);
        // Lime sets the dot apart from the green and red the panel's own handler gives it. The
        // value below is set without a notification, because that handler would replace the
        // colour.
        knob().setColour (juce::Slider::thumbColourId, juce::Colours::lime);
        knob().setValue (PanelLayout::knobMaximum / 2, juce::dontSendNotification);

        // The two renderings differ only in the readouts' text, so each pixel that changes between
        // them comes from that text.
        const auto withoutReadouts = render (*panel);

        for (auto* label : readouts())
            label->setText ("-63.5 dB", juce::dontSendNotification);

        const auto rendering = render (*panel);
        savePng (rendering, "controls-" + juce::String (c.width) + "x" + juce::String (c.height + menuBarHeight) + ".png");

        // Thumbs: the normal picture scaled to the window, left edge on the fader's left edge.
        const auto sx = c.width / 540.0, sy = c.height / 580.0;
        // The expected thumb shrinks with the window: at 370 x 397 it is 15 by 23 pixels, from 22
        // * 0.685 and 33 * 0.684.
        const auto thumb = juce::ImageCache::getFromMemory (VELTBIN::temp_binary_data_8, VELTBIN::temp_binary_data_8Size)
                               .rescaled (juce::roundToInt (22 * sx), juce::roundToInt (33 * sy), juce::Graphics::highResamplingQuality);
        const auto radius = thumb.getHeight() / 2;

        for (auto* group : { &inputGroup(), &outputGroup() })
        {
            // A fader's bounds are relative to its group, so the group's position is added to
            // reach the panel's coordinates, which the rendering uses.
            const auto atTop = group->getLeftSlider().getBounds() + group->getPosition();
            const auto atBottom = group->getRightSlider().getBounds() + group->getPosition();

            EXPECT_EQ (thumbMismatch (rendering, thumb, atTop.getTopLeft(), atTop), "") << group->getName();
            // The radius is a whole number, so a thumb 23 pixels high has radius 11 and starts 22
            // above the fader's bottom edge. Its last row then falls outside the clip and is not
            // compared.
            EXPECT_EQ (thumbMismatch (rendering, thumb, atBottom.getBottomLeft() - juce::Point<int> (0, 2 * radius), atBottom), "") << group->getName();
        }

        // The knob's dot, 0.96 r above the knob's centre.
        const auto knobArea = knob().getBounds().toFloat();
        // r is 0.4 of the knob's shorter side: for 100 pixels it is 40, which puts the dot 38.4
        // above the centre.
        const auto r = juce::jmin (knobArea.getWidth(), knobArea.getHeight()) / 2.5f;
        const auto dot = knobArea.getCentre() - juce::Point<float> (0.0f, 0.96f * r);
        EXPECT_LE (channelDistance (rendering.getPixelAt ((int) dot.x, (int) dot.y), juce::Colours::lime), 2) << dot.toString();

        // Readouts: their text changes the picture only inside their own boxes.
        juce::RectangleList<int> boxes;
        juce::Array<int> changedPerLabel;

        for (auto* label : readouts())
            boxes.add (label->getBounds());

        int stray = 0;
        // Adds one zero for each readout, since the counting below changes elements in place and
        // needs them to exist.
        changedPerLabel.insertMultiple (0, 0, readouts().size());

        for (int y = 0; y < rendering.getHeight(); ++y)
        {
            for (int x = 0; x < rendering.getWidth(); ++x)
            {
                if (channelDistance (rendering.getPixelAt (x, y), withoutReadouts.getPixelAt (x, y)) == 0)
                    continue;

                stray += boxes.containsPoint ({ x, y }) ? 0 : 1;

                for (int i = 0; i < readouts().size(); ++i)
                    if (readouts()[i]->getBounds().contains (x, y))
                        changedPerLabel.getReference (i) += 1;
            }
        }

        EXPECT_EQ (stray, 0);

        // The stray count alone would also be zero if no text were drawn at all, so each box must
        // show some change.
        for (int i = 0; i < changedPerLabel.size(); ++i)
            EXPECT_GT (changedPerLabel[i], 0) << "readout " << i << " shows its text";
    }
}
