#pragma once

#include "app/MicrophoneRequest.h"

/** Answers a request when no panel runs: starts the device services the environment asks for,
    waits (for at most a few seconds) until the microphone is ready, applies the request straight
    to the device and stops the services again. Needs no display. Call on the message thread of
    a process with no panel, holding the user's instance lock, so that no panel starts to write
    to the microphone meanwhile. */
RequestAnswer answerWithoutPanel (const MicrophoneRequest& request);
