#pragma once

#include <juce_core/juce_core.h>

/** Runs `kestrola --status` or `kestrola --set …`: checks the request, hands it to the panel
    the user runs or, with none running, applies it without a window, prints the answer and
    returns the exit status. */
int runRequestCommand (const juce::StringArray& arguments);
