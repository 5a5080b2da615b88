#pragma once

#include "app/MicrophoneRequest.h"
#include "app/StateReport.h"
#include "device/MicrophoneChanges.h"
#include "device/Microphones.h"

#include <optional>

/** Whoever applies a request to the shown microphone: the running panel, through the handlers
    of its own controls, or the program alone when no panel runs. */
class RequestTarget
{
public:
    virtual ~RequestTarget() = default;

    /** True while a microphone is shown with both its sides found. */
    virtual bool isReady() = 0;

    /** The microphone's name as the user sees it. */
    virtual juce::String nameOf (const AttachedMicrophone&) = 0;

    /** The monitoring knob's level now (0 for off), when it can be known. */
    virtual std::optional<int> monitoringLevel() = 0;

    /** Makes the changes; says which parts of them did not reach the device. */
    virtual ChangesNotTaken apply (const MicrophoneChanges&) = 0;
};

/** The microphone attached that the words name: its name as the user sees it (any case), its
    serial number or its identity. Empty when none is. */
std::optional<AttachedMicrophone> microphoneNamed (const juce::String& words, RequestTarget& target);

/** Whether a microphone is attached that is not ready yet but is on its way: its driver still
    makes its sound card or the seat's access to it is being granted, its audio objects are being
    looked up, or the presence service counts it ready while its arrival has not reached the
    message loop. */
bool isMicrophoneComing();

/** Checks the request against the shown microphone, makes its settings (all of them or, when
    one cannot be made, none) and answers with the state that results. Message thread. */
RequestAnswer answerRequest (const MicrophoneRequest& request, RequestTarget& target);
