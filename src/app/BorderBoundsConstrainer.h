#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The main window's bounds rule.

    The framework hands the constrainer the whole window, native frame included. This rule takes
    the frame off before applying the size limits and the aspect ratio, so that they act on the
    panel's picture, puts the frame back, and keeps a window that is being resized centred where
    it was. On this platform the in-window menu bar counts as part of the frame.
*/
class BorderBoundsConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    ~BorderBoundsConstrainer() override = default;

    void checkBounds (juce::Rectangle<int>& bounds,
                      const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits,
                      bool isStretchingTop,
                      bool isStretchingLeft,
                      bool isStretchingBottom,
                      bool isStretchingRight) override;

    /** Follows the native frame of this window from now on. The X11 window manager reports the
        frame only some time after the window is shown, and the framework adds whatever frame it
        knows at each resize, so the rule must take off exactly that frame each time. */
    void followFrameOf (juce::Component& window, int menuBarHeight);

    /** Thickness of everything around the picture: the native frame plus the menu bar. */
    juce::BorderSize<int> frameBorder;

private:
    void updateFrameBorder();

    juce::Component::SafePointer<juce::Component> window;
    int menuBarHeight = 0;
};
