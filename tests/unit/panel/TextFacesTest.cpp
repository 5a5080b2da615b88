#include "controls/LabelLookAndFeel.h"
#include "controls/PopupMenuLookAndFeel.h"
#include "controls/StereoLevelMeter.h"
#include "panel/StatusLine.h"
#include "panel/TextFaces.h"

#include <gtest/gtest.h>

// The faces loaded at the start are worth loading only if the panel's text, measured and drawn
// once its looks exist, is given those same faces, glyphs and all.
TEST (TextFaces, TheFacesLoadedAtTheStartAreTheOnesThePanelWritesWith)
{
    const auto startText = findStartText();
    loadStartGlyphs (startText);

    juce::Array<juce::Typeface::Ptr> loaded;
    for (const auto& text : startText)
        loaded.add (text.face);

    PopupMenuLookandFeel menuLook;
    juce::MenuBarComponent menuBar;
    menuBar.setSize (300, menuLook.getDefaultMenuBarHeight());

    VELTdBLabelLookAndFeel readoutLook;
    juce::Label readout;
    readout.setSize (60, 20);

    struct Case { const char* what; juce::Font font; };
    const Case cases[] = {
        { "menu bar", menuLook.getMenuBarFont (menuBar, 0, "File") },
        { "readouts", readoutLook.getLabelFont (readout) },
        { "meters' figures", StereoLevelMeter::scaleFont() },
        { "status line's state", StatusLine::stateFont() },
        { "status line's remedy", StatusLine::remedyFont() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto font = c.font;
        EXPECT_TRUE (loaded.contains (font.getTypefacePtr())) << font.getTypefaceName();
    }
}
