#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the in-window menu bar: a light grey bar with black, centred item names. Hover
    and open states are not drawn.
*/
class PopupMenuLookandFeel : public juce::LookAndFeel_V4
{
public:
    PopupMenuLookandFeel() = default;
    ~PopupMenuLookandFeel() override = default;

    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;

    /** The item text's width in the menu bar font, rounded up, plus 20. */
    int getMenuBarItemWidth (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;

    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                          juce::MenuBarComponent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupMenuLookandFeel)
};
