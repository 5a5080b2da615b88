#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Marks a dialog's native window as the owner window's (WM_TRANSIENT_FOR on X11), as the
    desktop expects of a program's dialogs: the window manager keeps it above its owner, also
    while the owner is kept above the other windows, places it by the owner and lists it with
    it rather than as a program of its own. Call once the dialog is on the desktop, before it is
    shown; does nothing where either window has no native one. */
void markAsDialogOf (juce::Component& dialog, const juce::Component& owner);

/** Where a dialog of the size wanted goes beside its owner's window, both given as their frames
    on the screen: to the right of the owner, else to its left where only that side has the
    room, tops level; where neither side has the room, on the side with more, as narrow as that
    side allows down to minimumWidth, and kept on the screen even if it then covers some of the
    owner. */
juce::Rectangle<int> placeBeside (juce::Rectangle<int> owner, juce::Rectangle<int> wanted, int minimumWidth,
                                  juce::Rectangle<int> screen, int gap);
