#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Marks a dialog's native window as the owner window's (WM_TRANSIENT_FOR on X11), as the
    desktop expects of a program's dialogs: the window manager keeps it above its owner, also
    while the owner is kept above the other windows, places it by the owner and lists it with
    it rather than as a program of its own. Call once the dialog is on the desktop, before it is
    shown; does nothing where either window has no native one. */
void markAsDialogOf (juce::Component& dialog, const juce::Component& owner);
