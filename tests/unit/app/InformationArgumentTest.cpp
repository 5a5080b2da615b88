/*
 * Checks which command lines are answered with text instead of starting the panel: exactly
 * "--version" and "--help", each standing alone.
 */
#include "app/InformationArgument.h"
#include "BuildConstants.h"

#include <gtest/gtest.h>

TEST (InformationArgument, VersionIsTheNameAndVersionOnOneLine)
{
    EXPECT_EQ (informationArgumentText ("--version"),
               juce::String (BuildConstants::productName) + " " + BuildConstants::applicationVersion + "\n");
}

TEST (InformationArgument, HelpNamesEveryArgumentTheProgramTakes)
{
    const auto help = informationArgumentText ("--help");
    EXPECT_TRUE (help.startsWith ("Usage: kestrola "));
    EXPECT_TRUE (help.endsWithChar ('\n'));
    for (const auto* argument : { "/defaults", "/default", "--help", "--version" })
        EXPECT_TRUE (help.contains (argument)) << argument;
}

TEST (InformationArgument, EveryOtherCommandLineStartsThePanel)
{
    // The match is exact, so other capitals, a leading blank or an extra argument all yield no
    // text, and the panel starts as usual.
    for (const auto* commandLine : { "", "/defaults", "/default", "-h", "-v", "--HELP", "--Version", "help",
                                     "--help --version", "--version extra", " --help", "--help=all", "--versions" })
        EXPECT_TRUE (informationArgumentText (commandLine).isEmpty()) << '"' << commandLine << '"';
}
