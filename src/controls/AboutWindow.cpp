#include "controls/AboutWindow.h"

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

    juce::Image picture (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }
}

AboutWindow::AboutWindow()
    : titleText (applicationTitle()),
      titlePosition (PanelLayout::aboutTitleX, PanelLayout::aboutTitleY)
{
    background = picture (VELTBIN::temp_binary_data_16, VELTBIN::temp_binary_data_16Size);
    setSize (background.getWidth(), background.getHeight());

    const auto closeNormal = picture (VELTBIN::temp_binary_data_17, VELTBIN::temp_binary_data_17Size);
    const auto closeLit = picture (VELTBIN::temp_binary_data_15, VELTBIN::temp_binary_data_15Size);

    closeButton = std::make_unique<juce::ImageButton>();
    closeButton->setImages (true, true, true,
                            closeNormal, 1.0f, juce::Colours::transparentWhite,
                            closeLit, 1.0f, juce::Colours::transparentWhite,
                            closeLit, 1.0f, juce::Colours::transparentBlack);
    closeButton->setTopLeftPosition (PanelLayout::aboutCloseX, PanelLayout::aboutCloseY);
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

    if (background.isValid())
        g.drawImageAt (background, 0, 0);

    g.drawFittedText (titleText, titlePosition.x, titlePosition.y,
                      PanelLayout::aboutTitleWidth, PanelLayout::aboutTitleHeight,
                      juce::Justification::left, 1, 0.0f);
}

void AboutWindow::buttonClicked (juce::Button* button)
{
    if (button != closeButton.get())
        return;

    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (0);
}
