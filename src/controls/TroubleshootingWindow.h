#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The content of the troubleshooting window: the report, one fact a line, in a read-only text
    the user can scroll and select in, and a "Copy" button that puts the whole report on the
    clipboard, for a bug report, and reads "Copied" for a moment after, so that the click shows.
*/
class TroubleshootingWindow : public juce::Component
{
public:
    TroubleshootingWindow();
    ~TroubleshootingWindow() override = default;

    /** Shows this report in place of the one before, scrolled to its top. */
    void setReport (const juce::String& text);

    /** The report shown, as Copy puts it on the clipboard. */
    juce::String getReport() const   { return reportView.getText(); }

    void resized() override;

    /** How long Copy reads "Copied" after a click. */
    static constexpr int copiedSignMs = 2000;

    /** The window's size before the user resizes it. */
    static constexpr int defaultWidth = 660;
    static constexpr int defaultHeight = 380;

private:
    juce::TextEditor reportView;
    juce::TextButton copyButton { "Copy" };

    /** Counts the clicks on Copy, so that only the latest one's sign is taken off. */
    int copies = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TroubleshootingWindow)
};
