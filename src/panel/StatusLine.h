#pragma once

#include "device/MicrophoneState.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

/** What the panel writes over its picture while it shows no microphone: the state it sees, and
    what the user can do about it (empty where there is nothing to do but wait). */
struct StatusLine
{
    juce::String state;
    juce::String remedy;

    bool operator== (const StatusLine& other) const   { return state == other.state && remedy == other.remedy; }
    bool operator!= (const StatusLine& other) const   { return ! operator== (other); }

    /** The line for a status; none for a microphone that is ready. */
    static std::optional<StatusLine> forStatus (MicrophoneStatus status);

    /** Every line the panel may write, for the glyphs the start loads. */
    static std::vector<StatusLine> all();

    /** The fonts of the state and of the remedy, at the picture's reference size. */
    static juce::Font stateFont();
    static juce::Font remedyFont();

    /** Draws the line in the faceplate's lettering on a small glass plate, centred over the
        controls' area of the picture drawn into pictureArea (logical pixels), at g's scale. */
    void draw (juce::Graphics& g, juce::Rectangle<int> pictureArea) const;
};
