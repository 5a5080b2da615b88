/*
 * Shows the report and copies it on request, with a delayed callback that restores the button's
 * label.
 */
#include "controls/TroubleshootingWindow.h"

namespace
{
    constexpr int margin = 10;
    constexpr int buttonWidth = 90;
    constexpr int buttonHeight = 26;
}

TroubleshootingWindow::TroubleshootingWindow()
{
    reportView.setName ("troubleshootingReport");
    reportView.setMultiLine (true, true);
    reportView.setReadOnly (true);
    reportView.setScrollbarsShown (true);
    // Nothing can be typed here: a caret would only look as if it could.
    reportView.setCaretVisible (false);
    reportView.setTitle ("Troubleshooting report");
    addAndMakeVisible (reportView);

    copyButton.setName ("copyReport");
    copyButton.onClick = [this]
    {
        juce::SystemClipboard::copyTextToClipboard (getReport());
        copyButton.setButtonText ("Copied");

        // The callback can fire after the window is deleted, when the safe pointer reads null.
        // With clicks at 0 s and 1.5 s, the first callback finds copies at 2, not its own 1, and
        // leaves "Copied" for the second to take off.
        const juce::Component::SafePointer<TroubleshootingWindow> window (this);
        juce::Timer::callAfterDelay (copiedSignMs, [window, copy = ++copies]
        {
            if (window != nullptr && window->copies == copy)
                window->copyButton.setButtonText ("Copy");
        });
    };
    addAndMakeVisible (copyButton);

    // Setting the size calls resized(), which places both children, so it comes after they are set
    // up.
    setSize (defaultWidth, defaultHeight);
}

void TroubleshootingWindow::setReport (const juce::String& text)
{
    reportView.setText (text, false);
    reportView.moveCaretToTop (false);
}

void TroubleshootingWindow::resized()
{
    auto area = getLocalBounds().reduced (margin);
    auto buttons = area.removeFromBottom (buttonHeight);
    area.removeFromBottom (margin);

    copyButton.setBounds (buttons.removeFromRight (buttonWidth));
    reportView.setBounds (area);
}
