#include "app/FontScanScope.h"
#include "app/InformationArgument.h"
#include "app/InstanceChannel.h"
#include "app/KestrolaApplication.h"
#include "app/PrivateRuntimeFolder.h"
#include "app/MicrophoneRequest.h"
#include "app/QuitSignals.h"
#include "app/RequestCommand.h"
#include "platform/PlatformSelection.h"

#include <cstdio>
#include <cstdlib>

JUCE_CREATE_APPLICATION_DEFINE (KestrolaApplication)

int main (int argc, char* argv[])
{
    // The device lines must reach a pipe or a log as they are printed.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);

    const auto information = informationArgumentText (InstanceChannel::joinArguments (argc, argv));
    if (information.isNotEmpty())
    {
        std::fputs (information.toRawUTF8(), stdout);
        return 0;
    }

    // PipeWire's client library writes its own warnings and errors on standard error, such as
    // four lines on every start where its client configuration is not installed (the package
    // recommends the library alone): they are not the user's to read, and what the panel makes
    // of the sound server is in its troubleshooting report. Whoever sets PIPEWIRE_DEBUG gets the
    // library's lines as asked. Set while the program has one thread, before the library loads.
    ::setenv ("PIPEWIRE_DEBUG", "0", 0);

    // A backend the environment names wrongly is said before anything uses the microphone.
    if (const auto error = platformEnvironmentError(); error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return RequestAnswer::badRequest;
    }

    // A request for the microphone is answered by the running panel, else without a window.
    if (const auto arguments = RequestArguments::of (argc, argv); RequestArguments::asksForRequest (arguments))
        return runRequestCommand (arguments);

    // A mistyped option is said here, before it could reach a running panel or start one.
    if (const auto error = startArgumentError (RequestArguments::of (argc, argv)); error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return RequestAnswer::badRequest;
    }

    switch (InstanceChannel::becomeTheInstance (InstanceChannel::defaultAddress(), InstanceChannel::joinArguments (argc, argv)))
    {
        case InstanceChannel::Role::handedOver:
            return 0;

        case InstanceChannel::Role::unanswered:
            std::fprintf (stderr, "kestrola: the Kestrola panel already runs for this user but does not answer; "
                                  "no second panel is opened. Close the running one and start again.\n");
            return 1;

        case InstanceChannel::Role::theInstance:
            break;
    }

    // Still one thread: the environment may change, and the signals' handlers are set for all.
    FontScanScope::pointFrameworkAtLinks (privateRuntimeFolder());
    QuitSignals::catchSignals();

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    const auto status = juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));

    // Everything a close stores is stored: now end as the signal's sender expects.
    if (const auto signal = QuitSignals::caught(); signal != 0)
        QuitSignals::endBy (signal);

    return status;
}
