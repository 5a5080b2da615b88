#include "app/RequestServing.h"

#include "app/RequestPlan.h"
#include "device/MicrophoneSnapshot.h"
#include "device/TroubleshootingReport.h"

namespace
{
    std::optional<AttachedMicrophone> shownMicrophone()
    {
        const auto followed = followedMicrophone();

        for (const auto& microphone : attachedMicrophones())
            if (followed.has_value() && microphone.identity == *followed)
                return microphone;

        // A backend that cannot tell microphones apart knows its one microphone by no identity.
        const auto attached = attachedMicrophones();
        return attached.size() == 1 && attached.front().identity.isEmpty() ? std::optional (attached.front()) : std::nullopt;
    }

    RequestAnswer noMicrophone (const MicrophoneRequest& request)
    {
        RequestAnswer answer;
        answer.status = RequestAnswer::noMicrophone;
        answer.err = "kestrola: no Kestrola microphone is ready.\n";

        // What the panel sees and what to do about it, for a reader; a script reads the status.
        if (! request.json)
            answer.out = TroubleshootingReport::text();

        return answer;
    }

    StateReport reportOf (const AttachedMicrophone& shown, RequestTarget& target)
    {
        StateReport report;
        report.shown = { target.nameOf (shown), shown.identity };
        report.controls = readMicrophoneSnapshot();
        report.monitoringLevel = target.monitoringLevel();

        for (const auto& microphone : attachedMicrophones())
            if (microphone.identity != shown.identity)
                report.others.push_back ({ target.nameOf (microphone), microphone.identity });

        return report;
    }
}

std::optional<AttachedMicrophone> microphoneNamed (const juce::String& words, RequestTarget& target)
{
    const auto wanted = words.trim();

    for (const auto& microphone : attachedMicrophones())
        if (target.nameOf (microphone).equalsIgnoreCase (wanted) || microphone.identity == wanted
            || (microphone.serial.isNotEmpty() && microphone.serial == wanted))
            return microphone;

    return std::nullopt;
}

RequestAnswer answerRequest (const MicrophoneRequest& request, RequestTarget& target)
{
    if (request.microphone.isNotEmpty() && ! microphoneNamed (request.microphone, target).has_value())
    {
        juce::StringArray names;

        for (const auto& microphone : attachedMicrophones())
            names.add (target.nameOf (microphone));

        return { RequestAnswer::badRequest, {},
                 "kestrola: no microphone attached is called \"" + request.microphone + "\" or has it as its serial number"
                     + (names.isEmpty() ? juce::String (".") : "; attached: " + names.joinIntoString (", ") + ".") + "\n" };
    }

    const auto shown = shownMicrophone();

    if (! shown.has_value() || ! target.isReady())
        return noMicrophone (request);

    if (const auto named = microphoneNamed (request.microphone, target); request.microphone.isNotEmpty() && named->identity != shown->identity)
        return { RequestAnswer::badRequest, {},
                 "kestrola: the panel shows " + target.nameOf (*shown) + ", not " + target.nameOf (*named)
                     + "; choose it in the panel's Config > Microphone menu first. Nothing was changed.\n" };

    const auto plan = planRequest (request.settings, readMicrophoneSnapshot());

    if (! plan.isValid())
        return { RequestAnswer::badRequest, {}, plan.error + "\n" };

    RequestAnswer answer;

    if (! request.settings.empty() && ! target.apply (plan.changes))
    {
        answer.status = RequestAnswer::notAllReached;
        answer.err = "kestrola: the microphone did not take every setting; its state is below.\n";
    }

    const auto report = reportOf (*shown, target);
    answer.out = request.json ? report.json() : report.text();
    return answer;
}
