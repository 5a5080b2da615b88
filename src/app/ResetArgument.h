#pragma once

#include <juce_core/juce_core.h>

/** True when the whole command line asks for a factory reset: "/default" or "/defaults",
    in any letter case, and nothing else. */
bool isResetArgument (const juce::String& commandLine);
