#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Tells the window manager that the window's place was chosen by the program, so that it maps
    the window there instead of placing it by its own rule.

    The framework writes the place into the window's size hints when it sets the bounds, and then
    writes the size limits into the same property without it whenever the constrainer is
    attached, which showing the window does right after asking for it to be mapped. A window
    manager that reads the hints after that finds no place of the program's own and places the
    window by its own rule (openbox centres it). Call both just before showing the window and just
    after, so that the hints around the map request carry the place. Does nothing without X11. */
void keepChosenPlaceWhenShown (juce::Component& window);
