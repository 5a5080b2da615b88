#pragma once

#include <juce_graphics/juce_graphics.h>

/** The monitoring section of the faceplate: caption, knob body with the channel its position dot
    runs in, the scale around it and the readout window below.
*/
namespace KnobArtwork
{
    /** Draws the section around the live knob at knobArea and its readout at readoutArea
        (panel coordinates at the reference size).
    */
    void drawMonitoring (juce::Graphics& g, juce::Rectangle<int> knobArea, juce::Rectangle<int> readoutArea);

    /** Centre and radius of the circle the knob's position dot travels on, for a knob placed at knobArea. */
    juce::Point<float> dotPathCentre (juce::Rectangle<int> knobArea);
    float dotPathRadius (juce::Rectangle<int> knobArea);

    /** Radius of the knob's position dot. */
    float dotRadius (juce::Rectangle<int> knobArea);
}
