#include "app/RequestServing.h"

#include "app/RequestPlan.h"
#include "device/DeviceControls.h"
#include "device/DeviceLookup.h"
#include "device/MicrophoneState.h"
#include "device/MicrophoneSnapshot.h"
#include "device/RegisterDeviceCallBacks.h"
#include "device/TroubleshootingReport.h"
#include "device/UsbControlChannel.h"

namespace
{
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

    /** The value the request gave a setting last (a later one wins). */
    juce::String valueGiven (const MicrophoneRequest& request, const juce::String& name)
    {
        juce::String value;

        for (const auto& [given, text] : request.settings)
            if (given == name)
                value = text;

        return value;
    }

    /** Says which settings the microphone did not take and why, one line each, and that the state
        below is what it has; nothing when it took them all. */
    void tellWhatWasNotTaken (const MicrophoneRequest& request, const RequestPlan& plan, const ChangesNotTaken& notTaken,
                              RequestAnswer& answer)
    {
        juce::String lines;

        for (const auto& [name, why] : plan.notTaken)
            lines << why << "\n";

        if (notTaken.monitoringLevel)
            lines << "kestrola: monitoring " << valueGiven (request, "monitoring")
                  << ": the microphone did not take the level; it has no monitoring control that answered.\n";

        if (notTaken.rate)
            lines << "kestrola: rate " << valueGiven (request, "rate") << ": the microphone did not change to that rate.\n";

        if (lines.isEmpty())
            return;

        answer.status = RequestAnswer::notAllReached;
        answer.err = lines + "kestrola: the microphone did not take every setting; its state is below.\n";
    }

    /** Puts the state in the answer as the request asks for it. A state that could not be read
        is not reported: its zeros would pass for the device's values, and the answer is then that
        failure. */
    void tellState (const MicrophoneRequest& request, const StateReport& report, RequestAnswer& answer)
    {
        if (report.controls.readable)
        {
            answer.out = request.json ? report.json() : report.text();
            return;
        }

        answer.status = request.settings.empty() ? RequestAnswer::noMicrophone : RequestAnswer::notAllReached;
        answer.err << "kestrola: " << report.shown.name << "'s controls could not be read"
                   << (request.settings.empty() ? juce::String() : juce::String (", so whether it took the settings is not known"))
                   << "; its sound card went or stopped answering. Try again once it is back.\n";
    }

    /** Nothing is planned from a state that could not be read: a toggle would turn a guess. */
    RequestAnswer unreadableBefore (const juce::String& name)
    {
        return { RequestAnswer::noMicrophone, {},
                 "kestrola: " + name + "'s controls could not be read; its sound card went or stopped answering. Nothing was changed.\n" };
    }

    StateReport reportOf (const AttachedMicrophone& shown, RequestTarget& target, std::optional<int> monitoringLevel)
    {
        StateReport report;
        report.shown = { target.nameOf (shown), shown.identity };
        report.controls = readMicrophoneSnapshot();
        report.monitoringLevel = monitoringLevel;

        for (const auto& microphone : attachedMicrophones())
            if (microphone.identity != shown.identity)
                report.others.push_back ({ target.nameOf (microphone), microphone.identity });

        return report;
    }
}

namespace
{
    /** A request for a microphone attached beside the one the panel shows: its gains and mutes
        are its card's own and are made straight on it, leaving the window as it is; its
        monitoring level goes over a USB channel the panel holds for the shown one only, and a
        rate is asked of the shown one, so those wait until the panel shows it. */
    RequestAnswer answerForMicrophoneNotShown (const MicrophoneRequest& request, const AttachedMicrophone& named,
                                               const juce::String& shownName, RequestTarget& target)
    {
        const auto objects = audioObjectsOfMicrophone (named.identity, mydeviceStruct.audioDeviceName, mydeviceStruct.audioManufacturerName);

        if (! objects.has_value())
            return { RequestAnswer::noMicrophone, {}, "kestrola: " + target.nameOf (named) + " is attached but its controls are not ready yet.\n" };

        const DeviceControls::ScopedMicrophone other (objects->first, objects->second);
        const auto before = readMicrophoneSnapshot();

        if (! before.readable)
            return unreadableBefore (target.nameOf (named));

        const auto plan = planRequest (request.settings, before);

        if (! plan.isValid())
            return { RequestAnswer::badRequest, {}, plan.error + "\n" };

        if (plan.changes.monitoringLevel.has_value() || plan.changes.rate.has_value())
            return { RequestAnswer::badRequest, {},
                     "kestrola: the panel shows " + shownName + "; the monitoring and the rate of " + target.nameOf (named)
                         + " are set once the panel shows it (its Config > Microphone menu). Nothing was changed.\n" };

        RequestAnswer answer;
        const auto notTaken = request.settings.empty() ? ChangesNotTaken() : writeChangesToDevice (plan.changes);
        tellWhatWasNotTaken (request, plan, notTaken, answer);

        // Of a microphone not shown the panel knows no knob: only whether play-through is off.
        tellState (request, reportOf (named, target, DeviceControls::isPlayThroughOn() ? std::nullopt : std::optional (0)), answer);
        return answer;
    }
}

bool isMicrophoneComing()
{
    const auto status = microphoneStatus();
    return status == MicrophoneStatus::waitingForSoundCard || status == MicrophoneStatus::noAccess || isDeviceLookupPending()
           || (status == MicrophoneStatus::ready && attachedMicrophones().empty());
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

    const auto shown = followedAttachedMicrophone();
    const auto ready = shown.has_value() && target.isReady();

    if (const auto named = request.microphone.isNotEmpty() ? microphoneNamed (request.microphone, target) : std::nullopt;
        named.has_value() && (! ready || named->identity != shown->identity))
        return answerForMicrophoneNotShown (request, *named, ready ? target.nameOf (*shown) : juce::String ("no microphone"), target);

    if (! ready)
        return noMicrophone (request);

    const auto before = readMicrophoneSnapshot();

    if (! before.readable)
        return unreadableBefore (target.nameOf (*shown));

    const auto plan = planRequest (request.settings, before);

    if (! plan.isValid())
        return { RequestAnswer::badRequest, {}, plan.error + "\n" };

    RequestAnswer answer;
    const auto notTaken = request.settings.empty() ? ChangesNotTaken() : target.apply (plan.changes);
    tellWhatWasNotTaken (request, plan, notTaken, answer);

    // A level the microphone did not take is not its level, whatever the knob shows; nor is the
    // knob's once the USB channel failed: nothing the knob did since reached the microphone.
    const auto failure = usbChannelFailure();
    auto report = reportOf (*shown, target, notTaken.monitoringLevel || failure ? std::nullopt : target.monitoringLevel());

    if (failure.has_value())
        report.monitoringUnknownBecause = "the USB channel failed at " + failure->when.formatted ("%H:%M:%S")
                                        + "; the panel sends no level until the microphone is plugged in again";

    tellState (request, report, answer);
    return answer;
}
