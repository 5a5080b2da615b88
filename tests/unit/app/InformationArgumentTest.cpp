/*
 * Checks the two functions that judge a command line before the panel starts.
 * informationArgumentText gets the whole line as one string and gives text for "--help" or
 * "--version" alone, else an empty string. startArgumentError gets the arguments as a list and
 * gives an empty string where the start may go on, else a message for the user.
 */
#include "app/InformationArgument.h"
#include "BuildConstants.h"

#include <gtest/gtest.h>

#include <vector>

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

TEST (InformationArgument, EveryOtherCommandLineHasNoInformationText)
{
    // The match covers the whole string and minds case: a leading blank, a second option or one
    // letter more, as in "--versions", is enough to give no text.
    for (const auto* commandLine : { "", "/defaults", "/default", "-h", "-v", "--HELP", "--Version", "help",
                                     "--help --version", "--version extra", " --help", "--help=all", "--versions" })
        EXPECT_TRUE (informationArgumentText (commandLine).isEmpty()) << '"' << commandLine << '"';
}

TEST (InformationArgument, AMistypedOptionIsRefusedAndAPlainStartIsNot)
{
    struct Case
    {
        std::vector<const char*> arguments;
        const char* error; // what the message names; nullptr where the panel starts
    };

    // A leading dash is what makes a word unknown here: "help" passes, while "--stauts" and a lone
    // "-" do not. "--help" and "--version" must stand alone, wherever the other word is placed.
    const Case cases[] = {
        { {}, nullptr },
        { { "/defaults" }, nullptr },
        { { "/DEFAULT" }, nullptr },
        { { "/defaults", "extra" }, nullptr },
        { { "help" }, nullptr },
        { { "--stauts" }, "unknown argument \"--stauts\"" },
        { { "-h" }, "unknown argument \"-h\"" },
        { { "-V" }, "unknown argument \"-V\"" },
        { { "--bogus" }, "unknown argument \"--bogus\"" },
        { { "-" }, "unknown argument \"-\"" },
        { { "--HELP" }, "unknown argument \"--HELP\"" },
        { { "/defaults", "--bogus" }, "unknown argument \"--bogus\"" },
        { { "--help", "--version" }, "--help takes no other argument" },
        { { "--version", "extra" }, "--version takes no other argument" },
        { { "extra", "--help" }, "--help takes no other argument" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray arguments;

        for (const auto* argument : c.arguments)
            arguments.add (argument);

        const auto error = startArgumentError (arguments);

        if (c.error == nullptr)
        {
            EXPECT_TRUE (error.isEmpty()) << arguments.joinIntoString (" ") << ": " << error;
        }
        else
        {
            EXPECT_TRUE (error.startsWith ("kestrola: ")) << error;
            EXPECT_TRUE (error.contains (c.error)) << arguments.joinIntoString (" ") << ": " << error;
            // Both kinds of refusal, the unknown argument and the one too many, close by pointing
            // to the help.
            EXPECT_TRUE (error.endsWith ("kestrola --help lists them.")) << error;
        }
    }
}
