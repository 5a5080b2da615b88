/*
 * Matches the command line against two exact strings and builds the answer from the build
 * constants.
 */
#include "app/InformationArgument.h"

#include "BuildConstants.h"

juce::String informationArgumentText (const juce::String& commandLine)
{
    const juce::String name (BuildConstants::productName);

    // The whole string must match, case included: "--version x" gets the empty result.
    if (commandLine == "--version")
        return name + " " + BuildConstants::applicationVersion + "\n";

    if (commandLine == "--help")
        return "Usage: kestrola [/defaults | --help | --version]\n"
               "The control panel for the " + name + " USB microphone.\n"
               "\n"
               "  /defaults, /default  reset the microphone to its factory settings and forget\n"
               "                       the window's place; a panel that already runs does it\n"
               "  --help               show this text\n"
               "  --version            show the program's name and version\n"
               "\n"
               "Starting the program while it runs brings the running window to the front.\n"
               "KESTROLA_BACKEND=sim runs the panel with a simulated microphone.\n"
               "More in the manual page, kestrola(1).\n";

    // Both answers above are non-empty, so emptiness alone tells a caller that nothing was asked
    // for.
    return {};
}
