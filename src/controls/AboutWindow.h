#pragma once

#include "controls/PictureButton.h"
#include "controls/PictureSet.h"

/** The content of the About dialog: a fixed picture with the application's name and version on
    it, the program's copyright and licence, an invisible link over the picture to the maker's product page, and a close button that
    ends the modal state of the dialog holding it, with result 0.
*/
class AboutWindow : public juce::Component,
                    public juce::Button::Listener
{
public:
    /** Builds the picture, the title, the link and the close button; the window takes the
        picture's size.
    */
    AboutWindow();
    ~AboutWindow() override = default;

    void paint (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override;

    /** The application's name, " v" and its version, as drawn on the picture. */
    const juce::String& getTitleText() const noexcept      { return titleText; }

    /** The copyright and the licence, a line each, as drawn on the picture. */
    const juce::String& getNoticeText() const noexcept     { return noticeText; }

private:
    juce::String titleText;
    juce::String noticeText;
    juce::Point<int> titlePosition;
    PictureSet background;
    PictureSet closeNormal;
    PictureSet closeLit;
    std::unique_ptr<PictureButton> closeButton;
    std::unique_ptr<juce::HyperlinkButton> linkButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindow)
};
