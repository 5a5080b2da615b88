#pragma once

#include "app/MicrophoneRequest.h"

class MainComponent;

/** Answers a request that came over the second-start channel (its text as RequestWire writes
    it) with the running panel: the panel makes the settings through its controls' handlers.
    Message thread. */
juce::String answerWithPanel (MainComponent& panel, const juce::String& requestText);
