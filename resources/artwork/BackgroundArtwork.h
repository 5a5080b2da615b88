#pragma once

#include <juce_graphics/juce_graphics.h>

/** The panel's background picture: the faceplate under the live controls. */
namespace BackgroundArtwork
{
    /** Draws the whole faceplate in panel coordinates at the reference size (540 x 580).
        With pressed the two mute buttons are drawn lit; nothing outside their rectangles changes.
    */
    void draw (juce::Graphics& g, bool pressed);

    /** Renders the faceplate into a new picture of the given size, drawing at that scale rather
        than resampling, so that its lines stay as fine as the pixel grid allows.
    */
    juce::Image render (int width, int height, bool pressed);

    /** The rectangles, at the reference size, where the pressed look may differ from the released one. */
    juce::Array<juce::Rectangle<int>> switchableAreas();
}
