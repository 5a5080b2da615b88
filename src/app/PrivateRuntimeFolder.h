#pragma once

#include <juce_core/juce_core.h>

/** A folder only this user can use, for the program's sockets, locks and links: the runtime
    directory when it is there, else a private folder under /tmp that must belong to the user
    and be closed to others. None when neither can be had. */
juce::File privateRuntimeFolder();
