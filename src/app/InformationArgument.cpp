/*
 * Holds the texts the program prints about its own command line: the usage, the version and the
 * complaints about mistyped options. informationArgumentText looks at the line as a whole, while
 * startArgumentError goes through its separate arguments and relies on the first having been asked
 * already. Both only return text; printing it and choosing the exit status are left to the caller.
 */
#include "app/InformationArgument.h"

#include "BuildConstants.h"

juce::String informationArgumentText (const juce::String& commandLine)
{
    const juce::String name (BuildConstants::productName);

    if (commandLine == "--version")
        return name + " " + BuildConstants::applicationVersion + "\n";

    // The ranges and exit codes below are plain text, tied to no constant, so a change to the real
    // ones has to be repeated here.
    if (commandLine == "--help")
        return "Usage: kestrola [/defaults | --help | --version]\n"
               "       kestrola [--microphone NAME|SERIAL] [--json] --status\n"
               "       kestrola [--microphone NAME|SERIAL] [--json] --set NAME=VALUE...\n"
               "The control panel for the " + name + " USB microphone.\n"
               "\n"
               "  /defaults, /default  reset the microphone to its factory settings and forget\n"
               "                       the window's place; a panel that already runs does it\n"
               "  --help               show this text\n"
               "  --version            show the program's name and version\n"
               "  --status             print the microphone's state\n"
               "  --json               print it as one JSON object\n"
               "  --set NAME=VALUE...  make settings, then print the state:\n"
               "      input-gain=DB or LEFT,RIGHT     0 to 34\n"
               "      output-level=DB or LEFT,RIGHT   -40 to 0\n"
               "      input-mute=on|off|toggle\n"
               "      output-mute=on|off|toggle\n"
               "      monitoring=off or 0 to 100      as the knob shows it\n"
               "      rate=44100|48000\n"
               "  --microphone NAME|SERIAL  the microphone to read or set, when several are attached\n"
               "\n"
               "With the panel running, it makes the settings; otherwise they are made without a window.\n"
               "Exit status: 0 done, 1 the running panel did not answer (or no display to start the\n"
               "panel on), 2 a bad request or an unknown option (nothing changed), 3 no microphone\n"
               "ready, 4 the microphone did not take every setting.\n"
               "\n"
               "Starting the program while it runs brings the running window to the front.\n"
               "KESTROLA_BACKEND=sim runs the panel with a simulated microphone.\n"
               "More in the manual page, kestrola(1).\n";

    return {};
}

// The first argument with a leading dash decides the message: "/defaults --version -x" complains
// about --version and never reaches -x. Requests must be sorted out earlier, since --status or
// --set would be reported as unknown here.
juce::String startArgumentError (const juce::StringArray& arguments)
{
    for (const auto& argument : arguments)
    {
        if (! argument.startsWithChar ('-'))
            continue;

        // A lone --help would end up here as well and be told it takes no other argument, so that
        // case has to be answered before this call.
        if (argument == "--help" || argument == "--version")
            return "kestrola: " + argument + " takes no other argument; kestrola --help lists them.";

        return unknownArgumentMessage (argument);
    }

    return {};
}

juce::String unknownArgumentMessage (const juce::String& argument)
{
    return "kestrola: unknown argument \"" + argument + "\"; kestrola --help lists them.";
}
