#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What a USB card's stream files under /proc/asound (stream0, stream1, ...) say about the rate
    each direction runs at now. A direction that is not streaming has no rate. */
struct AlsaStreamRates
{
    std::optional<double> playback;
    std::optional<double> capture;
};

/** Reads the text of one stream file. The driver prints the measured rate of a running stream
    ("Momentary freq"), which an asynchronous device may put a little off its nominal rate; it
    is taken to the nearest standard rate within half a percent. */
AlsaStreamRates parseAlsaStreamStatus (const juce::String& text);

/** Reads every stream file of a card folder (e.g. /proc/asound/card1); the first running stream
    of each direction counts. */
AlsaStreamRates readAlsaStreamRates (const juce::File& cardFolder);
