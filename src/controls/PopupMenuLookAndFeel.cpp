/*
 * Paints a menu bar from plain fills and centred text, ignoring the state flags it is handed.
 */
#include "controls/PopupMenuLookAndFeel.h"

void PopupMenuLookandFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool,
                                                  juce::MenuBarComponent&)
{
    g.setColour (juce::Colours::lightgrey);
    g.fillRect (0, 0, width, height);
}

int PopupMenuLookandFeel::getMenuBarItemWidth (juce::MenuBarComponent& menuBar, int itemIndex,
                                               const juce::String& itemText)
{
    const auto textWidth = getMenuBarFont (menuBar, itemIndex, itemText).getStringWidthFloat (itemText);
    // Rounding up keeps a fractional width from clipping the text: 41.3 gives 42 + 20 = 62, which
    // leaves about 10 on either side once drawMenuBarItem centres it.
    return (int) std::ceil (textWidth) + 20;
}

void PopupMenuLookandFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int,
                                            const juce::String& itemText, bool, bool, bool,
                                            juce::MenuBarComponent&)
{
    g.setColour (juce::Colours::black);
    g.drawText (itemText, 0, 0, width, height, juce::Justification::centred, false);
}
