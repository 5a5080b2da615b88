#pragma once

#include "app/MicrophoneRequest.h"

#include <optional>

class MainComponent;

/** Answers a request that came over the second-start channel (its text as RequestWire writes
    it) with the running panel: the panel makes the settings through its controls' handlers.
    Empty, and nothing made, when the request came too late to be answered. Message thread. */
std::optional<juce::String> answerWithPanel (MainComponent& panel, const juce::String& requestText);
