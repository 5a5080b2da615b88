#include "controls/AboutWindow.h"

#include "controls/FaceplateStyle.h"
#include "layout/PanelLayout.h"

#include <BuildConstants.h>
#include <Pictures.h>

namespace
{
    juce::String applicationTitle()
    {
        if (auto* app = juce::JUCEApplication::getInstance())
            return app->getApplicationName() + " v" + app->getApplicationVersion();

        return juce::String (BuildConstants::productName) + " v" + BuildConstants::applicationVersion;
    }

    /** A picture of the About dialog at its own size and at twice that. */
    std::vector<PictureSet::Source> atBothDensities (const char* data, int size, const char* data2x, int size2x,
                                                     int width, int height)
    {
        return { { data, size, width, height }, { data2x, size2x, 2 * width, 2 * height } };
    }
}

AboutWindow::AboutWindow()
    : titleText (applicationTitle()),
      noticeText (juce::String::fromUTF8 ("\xc2\xa9 ") + BuildConstants::copyrightYears + " " + BuildConstants::manufacturerName
                  + "\nLicence: " + BuildConstants::licence),
      titlePosition (PanelLayout::aboutTitleX, PanelLayout::aboutTitleY),
      background (atBothDensities (VELTBIN::temp_binary_data_16, VELTBIN::temp_binary_data_16Size,
                                   VELTBIN::about_2x_png, VELTBIN::about_2x_pngSize,
                                   PanelLayout::aboutWidth, PanelLayout::aboutHeight)),
      closeNormal (atBothDensities (VELTBIN::temp_binary_data_17, VELTBIN::temp_binary_data_17Size,
                                    VELTBIN::about_close_2x_png, VELTBIN::about_close_2x_pngSize,
                                    PanelLayout::aboutCloseWidth, PanelLayout::aboutCloseHeight)),
      closeLit (atBothDensities (VELTBIN::temp_binary_data_15, VELTBIN::temp_binary_data_15Size,
                                 VELTBIN::about_close_highlighted_2x_png, VELTBIN::about_close_highlighted_2x_pngSize,
                                 PanelLayout::aboutCloseWidth, PanelLayout::aboutCloseHeight))
{
    setSize (PanelLayout::aboutWidth, PanelLayout::aboutHeight);

    // Lit under the pointer and while pressed.
    closeButton = std::make_unique<PictureButton>();
    closeButton->drawPicture = [this] (juce::Graphics& g, PictureButton& button)
    {
        (button.isOver() || button.isDown() ? closeLit : closeNormal).draw (g, button.getLocalBounds());
    };
    closeButton->setBounds (PanelLayout::aboutCloseX, PanelLayout::aboutCloseY,
                            PanelLayout::aboutCloseWidth, PanelLayout::aboutCloseHeight);
    closeButton->addListener (this);
    addAndMakeVisible (*closeButton);

    // No text: the button draws nothing and is a clickable area over the link drawn on the
    // picture. Its address is fixed here, so nothing else can be opened through it.
    // The address is given to the constructor: the framework's setURL assigns the address's
    // empty post data, which hands memcpy a null pointer.
    linkButton = std::make_unique<juce::HyperlinkButton> (juce::String(), juce::URL (BuildConstants::productPage));
    linkButton->setBounds (PanelLayout::aboutLinkX, PanelLayout::aboutLinkY,
                           PanelLayout::aboutLinkWidth, PanelLayout::aboutLinkHeight);
    addAndMakeVisible (*linkButton);
}

void AboutWindow::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::grey);
    g.drawRect (getLocalBounds().toFloat(), 1.0f);

    background.draw (g, getLocalBounds());

    g.drawFittedText (titleText, titlePosition.x, titlePosition.y,
                      PanelLayout::aboutTitleWidth, PanelLayout::aboutTitleHeight,
                      juce::Justification::left, 1, 0.0f);

    // Small and dim, in the faceplate's lettering, as the picture's own small print.
    g.setColour (FaceplateStyle::Colour::letteringDim);
    const auto font = FaceplateStyle::captionFont (9.0f, false, 0.02f);
    const auto lines = juce::StringArray::fromLines (noticeText);
    const auto lineHeight = (float) PanelLayout::aboutNoticeHeight / (float) juce::jmax (1, lines.size());

    // A pixel in, so that the first letter's smoothed edge stays inside the box.
    for (int i = 0; i < lines.size(); ++i)
        FaceplateStyle::drawLettering (g, lines[i], font, (float) PanelLayout::aboutNoticeX + 1.0f,
                                       (float) PanelLayout::aboutNoticeY + lineHeight * ((float) i + 0.5f),
                                       juce::Justification::left);
}

void AboutWindow::buttonClicked (juce::Button* button)
{
    if (button != closeButton.get())
        return;

    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (0);
}
