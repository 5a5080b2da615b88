#pragma once

#include <juce_core/juce_core.h>

/** What "--help" or "--version" asks for, when that is the whole command line: the usage text, or
    the program's name and version, each ending in a newline. Empty for every other command line,
    which starts the panel. Answered before the panel starts, so it needs no display and leaves
    a running panel alone. */
juce::String informationArgumentText (const juce::String& commandLine);

/** What is wrong with a command line that starts the panel (neither the information above nor a
    request for the microphone), or empty when nothing is. An argument that starts with "-" and
    is not an option is a mistyped one ("--stauts", "-h"), and so is "--help" or "--version" with
    anything beside it: starting the panel, or handing the line to a running one, would swallow
    it. Other words are what a start has always carried ("/defaults", a plain start) and pass. */
juce::String startArgumentError (const juce::StringArray& arguments);

/** The message for an argument the program does not know, with the pointer to --help. */
juce::String unknownArgumentMessage (const juce::String& argument);
