#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A desktop window's "Always on top", changed where the window is.

    The framework changes it on X11 by making the native window anew, which the window manager
    then frames as a new window, placing its frame where the old window's content was: each
    change moved the window down by the height of its title bar, and it was unmapped and mapped
    again. Instead, the window manager is asked to change the state of the window it already
    manages (the _NET_WM_STATE request of the desktop's window-manager standard), and the state
    is kept with the window. */
namespace KeptAbove
{
    /** Keeps the window above the others, or lets it go back among them. A window that is not on
        the desktop yet gets the framework's flag, which its native window is made with. */
    void set (juce::Component& window, bool above);

    /** Whether the window was last asked to stay above the others. */
    bool isSet (const juce::Component& window);
}
