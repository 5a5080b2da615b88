#pragma once

#include <juce_core/juce_core.h>

/** What "--help" or "--version" asks for, when that is the whole command line: the usage text, or
    the program's name and version, each ending in a newline. Empty for every other command line,
    which starts the panel. Answered before the panel starts, so it needs no display and leaves
    a running panel alone. */
juce::String informationArgumentText (const juce::String& commandLine);
