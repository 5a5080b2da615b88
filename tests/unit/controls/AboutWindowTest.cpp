/*
 * Checks the About window's layout and texts, its drawing pixel by pixel at scale one and two, and
 * how its close button ends a dialog. Drawings are compared with the pictures built into the
 * program, leaving out the areas where text is expected. The closing tests use real modal states,
 * one in a dialog and one in a plain component, to show that the button acts on the first and
 * leaves the second alone.
 */
#include "controls/AboutWindow.h"
#include "layout/PanelLayout.h"
#include "unit/controls/ControlsTestHelpers.h"

#include <BuildConstants.h>
#include <Pictures.h>
#include <gtest/gtest.h>

using namespace ControlsTest;

namespace
{
    // Looks at direct children only and gives the first of the wanted type, or nullptr if there is
    // none. The child still belongs to its parent.
    template <typename ButtonType>
    ButtonType* findChild (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (auto* button = dynamic_cast<ButtonType*> (child))
                return button;

        return nullptr;
    }

    /** A dialog like the panel's, kept off the desktop so that it needs no display. */
    struct HostedAboutWindow
    {
        HostedAboutWindow()
        {
            // The dialog takes its size from the content, as the true asks, but does not own it:
            // the window is a member here and must not be deleted twice.
            dialog.setContentNonOwned (&about, true);
        }

        ~HostedAboutWindow()
        {
            dialog.clearContentComponent();
        }

        // Declared before the dialog and so destroyed after it, which keeps the content alive for
        // as long as the dialog exists. The last argument of the dialog, false, keeps it off the
        // desktop.
        AboutWindow about;
        juce::DialogWindow dialog { "About Kestrola", juce::Colours::lightgrey, true, false };
    };
}

TEST (AboutWindow, TakesThePicturesSizeAndPlacesItsButtons)
{
    AboutWindow about;

    EXPECT_EQ (about.getBounds(), juce::Rectangle<int> (0, 0, 528, 212));
    EXPECT_EQ (about.getTitleText(), "Kestrola v2.0.0.0");

    auto* close = findChild<PictureButton> (about);
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (116, 171, 48, 17));
    EXPECT_TRUE (close->isVisible());

    auto* link = findChild<juce::HyperlinkButton> (about);
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (link->getBounds(), juce::Rectangle<int> (67, 143, 140, 16));
    EXPECT_EQ (link->getURL().toString (true), juce::String (BuildConstants::productPage));
    EXPECT_TRUE (link->getButtonText().isEmpty());
    EXPECT_TRUE (link->isVisible());
}

TEST (AboutWindow, TheNoticeSaysTheCopyrightAndTheLicence)
{
    AboutWindow about;
    EXPECT_EQ (about.getNoticeText(), juce::String::fromUTF8 ("\xc2\xa9 ") + BuildConstants::copyrightYears + " Velt Audio\n"
                                      "Licence: GNU GPL, version 3 or later");
}

TEST (AboutWindow, TitleAndNoticeAreDrawnInTheirBoxesOverThePicture)
{
    AboutWindow about;
    const auto rendering = render (about);
    const auto picture = juce::ImageFileFormat::loadFrom (VELTBIN::temp_binary_data_16, (size_t) VELTBIN::temp_binary_data_16Size);
    // The loops below read both images at the same x and y, so their sizes must match first.
    ASSERT_EQ (picture.getBounds(), rendering.getBounds());

    // Apart from the close button's own picture and the grey outline (covered by an opaque
    // picture), everything that differs from the background must be the title's or the
    // notice's text.
    const juce::Rectangle<int> titleBox (PanelLayout::aboutTitleX, PanelLayout::aboutTitleY,
                                         PanelLayout::aboutTitleWidth, PanelLayout::aboutTitleHeight);
    const juce::Rectangle<int> noticeBox (PanelLayout::aboutNoticeX, PanelLayout::aboutNoticeY,
                                          PanelLayout::aboutNoticeWidth, PanelLayout::aboutNoticeHeight);
    int noticePixels = 0;
    const auto closeButton = findChild<PictureButton> (about)->getBounds();
    // Leaves out the outermost pixel on each side, where the outline lies: of 528 by 212, the
    // inner 526 by 210 remain.
    const auto inner = rendering.getBounds().reduced (1);

    // leftmost starts at the full width, so a title that was not drawn at all fails the check for
    // left alignment too.
    int textPixels = 0, strayPixels = 0, leftmost = rendering.getWidth();

    for (int y = 0; y < rendering.getHeight(); ++y)
    {
        for (int x = 0; x < rendering.getWidth(); ++x)
        {
            // A difference of up to 2 in the colour channels still counts as the background, so
            // slight rounding in the drawing is not taken for text.
            if (channelDistance (rendering.getPixelAt (x, y), picture.getPixelAt (x, y)) <= 2)
                continue;

            if (titleBox.contains (x, y))
            {
                ++textPixels;
                leftmost = juce::jmin (leftmost, x);
            }
            else if (noticeBox.contains (x, y))
            {
                ++noticePixels;
            }
            else if (inner.contains (x, y) && ! closeButton.contains (x, y))
            {
                ++strayPixels;
            }
        }
    }

    EXPECT_GT (textPixels, 50);
    EXPECT_GT (noticePixels, 100) << "both lines of the notice";
    EXPECT_EQ (strayPixels, 0);
    EXPECT_LE (leftmost, titleBox.getX() + 3) << "left-aligned in its box";
}

TEST (AboutWindow, OnADesktopScaledByTwoThePicturesDrawnForItShow)
{
    AboutWindow about;
    const auto rendering = renderAtScale (about, 2.0f);
    const auto picture = juce::ImageFileFormat::loadFrom (VELTBIN::about_2x_png, (size_t) VELTBIN::about_2x_pngSize);
    const auto close = juce::ImageFileFormat::loadFrom (VELTBIN::about_close_2x_png, (size_t) VELTBIN::about_close_2x_pngSize);
    ASSERT_EQ (picture.getBounds(), rendering.getBounds());

    // Layout values are in unscaled units, and multiplying a rectangle doubles its position as
    // well as its size. The close button at (116, 171), 48 by 17, becomes (232, 342), 96 by 34.
    const auto titleBox = juce::Rectangle<int> (PanelLayout::aboutTitleX, PanelLayout::aboutTitleY,
                                                PanelLayout::aboutTitleWidth, PanelLayout::aboutTitleHeight) * 2;
    const auto noticeBox = juce::Rectangle<int> (PanelLayout::aboutNoticeX, PanelLayout::aboutNoticeY,
                                                 PanelLayout::aboutNoticeWidth, PanelLayout::aboutNoticeHeight) * 2;
    const auto closeButton = findChild<PictureButton> (about)->getBounds() * 2;
    int differences = 0, closeDifferences = 0;

    for (int y = 0; y < rendering.getHeight(); ++y)
    {
        for (int x = 0; x < rendering.getWidth(); ++x)
        {
            // The close picture has its own origin, so the button's corner is subtracted: pixel
            // (232, 342) is compared with (0, 0). No difference is allowed at this scale, not even
            // the 2 that pass at scale one, and the outermost pixels count as well.
            if (closeButton.contains (x, y))
                closeDifferences += channelDistance (rendering.getPixelAt (x, y), close.getPixelAt (x - closeButton.getX(), y - closeButton.getY())) > 0 ? 1 : 0;
            else if (! titleBox.contains (x, y) && ! noticeBox.contains (x, y))
                differences += channelDistance (rendering.getPixelAt (x, y), picture.getPixelAt (x, y)) > 0 ? 1 : 0;
        }
    }

    EXPECT_EQ (differences, 0);
    EXPECT_EQ (closeDifferences, 0);
}

TEST (AboutWindow, CloseButtonEndsTheDialogsModalStateWithZero)
{
    HostedAboutWindow host;
    // -1 marks that the callback has not run, as closing gives 0.
    int result = -1;
    host.dialog.enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }));
    ASSERT_TRUE (host.dialog.isCurrentlyModal());

    // triggerClick only posts the click, and the modal callback comes later still, so the result
    // has to be waited for.
    findChild<PictureButton> (host.about)->triggerClick();

    EXPECT_TRUE (waitUntil ([&result] { return result != -1; }));
    EXPECT_EQ (result, 0);
    EXPECT_FALSE (host.dialog.isCurrentlyModal());
}

TEST (AboutWindow, CloseButtonOutsideADialogDoesNothing)
{
    AboutWindow about;
    juce::Component notADialog;
    notADialog.addAndMakeVisible (about);
    notADialog.enterModalState (false);

    // Calls the handler directly instead of posting a click, so its effect, if it had one, would
    // show at once and nothing needs waiting for.
    about.buttonClicked (findChild<PictureButton> (about));

    EXPECT_TRUE (notADialog.isCurrentlyModal());
    // The button left the component modal, so the test ends that state itself before the component
    // goes.
    notADialog.exitModalState (0);
}
