/*
 * Compares the text untrimmed, so "/default" followed by a space does not match.
 */
#include "app/ResetArgument.h"

bool isResetArgument (const juce::String& commandLine)
{
    return commandLine.equalsIgnoreCase ("/default") || commandLine.equalsIgnoreCase ("/defaults");
}
