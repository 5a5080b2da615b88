#pragma once

#include <juce_graphics/juce_graphics.h>

/** One fader section of the faceplate: the framed box with two fader tracks and their dB scales,
    and the framed strip below it with the two readout windows.
*/
namespace FaderSectionArtwork
{
    struct Section
    {
        juce::String title;
        int groupX;                     // the fader group's left edge in panel coordinates
        double minDb, maxDb;            // the faders' range; the bottom of the travel is minDb
        juce::Rectangle<int> leftReadout, rightReadout;
    };

    /** Draws the section in panel coordinates at the reference size. */
    void draw (juce::Graphics& g, const Section& section);

    /** The pixel row, in panel coordinates at the reference size, on which the thumb's centre
        groove lies when the fader shows value.
    */
    int grooveRow (const Section& section, double value);

    /** The x, in panel coordinates at the reference size, of the vertical centre line of the
        thumb of the fader whose left edge lies at faderX inside the group.
    */
    int trackCentreX (const Section& section, int faderX);
}
