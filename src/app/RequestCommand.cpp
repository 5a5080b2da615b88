#include "app/RequestCommand.h"

#include "app/HeadlessRequest.h"
#include "app/InstanceChannel.h"
#include "app/MicrophoneRequest.h"
#include "app/RequestPlan.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    /** How long a request waits for a microphone that is on its way, as a start without a panel
        does (see HeadlessRequest), and how often it asks the panel again meanwhile. */
    constexpr juce::int64 microphoneComingDeadlineMs = 3000;
    constexpr int askAgainAfterMs = 100;

    /** Standard output goes elsewhere while this lives: the device code writes its steps there,
        and what the command prints must be only its answer (a script parses the JSON). */
    class StandardOutputSetAside
    {
    public:
        StandardOutputSetAside()
        {
            std::fflush (stdout);
            saved = ::dup (STDOUT_FILENO);
            const int nowhere = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);

            if (saved >= 0 && nowhere >= 0)
                ::dup2 (nowhere, STDOUT_FILENO);

            if (nowhere >= 0)
                ::close (nowhere);
        }

        ~StandardOutputSetAside()
        {
            std::fflush (stdout);

            if (saved >= 0)
            {
                ::dup2 (saved, STDOUT_FILENO);
                ::close (saved);
            }
        }

    private:
        int saved = -1;
    };

    int print (const RequestAnswer& answer)
    {
        std::fputs (answer.out.toRawUTF8(), stdout);
        std::fflush (stdout);
        std::fputs (answer.err.toRawUTF8(), stderr);
        return answer.status;
    }
}

int runRequestCommand (const juce::StringArray& arguments)
{
    const auto parsed = RequestArguments::parse (arguments);

    if (! parsed.request.has_value())
        return print ({ RequestAnswer::badRequest, {}, parsed.error + "\n" });

    auto request = *parsed.request;

    // A value the microphone can never take is refused before anybody is asked.
    if (const auto plan = planRequest (request.settings, {}); ! plan.isValid())
        return print ({ RequestAnswer::badRequest, {}, plan.error + "\n" });

    // A microphone the running panel sees coming (its driver still binding) is asked for again
    // until then, as a start without a panel waits for it.
    const auto comingDeadline = RequestWire::monotonicNowMs() + microphoneComingDeadlineMs;
    InstanceChannel::Delivery delivery;
    std::optional<RequestAnswer> answered;

    for (;;)
    {
        // The running panel makes it only while this process still waits for its answer.
        request.expiresAtMs = RequestWire::monotonicNowMs() + InstanceChannel::answerDeadlineMs;
        delivery = InstanceChannel::deliverRequest (InstanceChannel::defaultAddress(), RequestWire::encode (request));
        answered = delivery.outcome == InstanceChannel::Delivery::Outcome::answered ? RequestWire::decodeAnswer (delivery.answer)
                                                                                   : std::nullopt;

        if (! answered.has_value() || answered->status != RequestAnswer::noMicrophone || ! answered->microphoneComing
            || RequestWire::monotonicNowMs() + askAgainAfterMs >= comingDeadline)
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (askAgainAfterMs));
    }

    switch (delivery.outcome)
    {
        case InstanceChannel::Delivery::Outcome::answered:
            if (answered.has_value())
                return print (*answered);

            return print ({ RequestAnswer::panelDidNotAnswer, {}, "kestrola: the running panel's answer could not be read; "
                                                                  "whether the settings were made, the panel shows.\n" });

        case InstanceChannel::Delivery::Outcome::unanswered:
            return print ({ RequestAnswer::panelDidNotAnswer, {},
                            "kestrola: the Kestrola panel runs for this user but did not answer in time; nothing was "
                            "changed from here. Try again, or close the panel and try again.\n" });

        case InstanceChannel::Delivery::Outcome::noInstance:
            break;
    }

    RequestAnswer answer;

    {
        const StandardOutputSetAside deviceLines;
        const juce::ScopedJuceInitialiser_GUI framework;
        answer = answerWithoutPanel (request);
    }

    return print (answer);
}
