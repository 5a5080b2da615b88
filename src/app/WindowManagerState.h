#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** True once a window manager has taken the window on, or when there is no X11 window system to
    ask: the manager sets the window's WM_STATE when it has read the window's hints and placed it. */
bool isManagedByWindowManager (juce::Component& window);
