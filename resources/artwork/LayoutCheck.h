#pragma once

#include <juce_graphics/juce_graphics.h>

/** Checks of the drawn background against the places of the live controls. */
namespace LayoutCheck
{
    /** A copy of the full-size background with the live controls' rectangles outlined and the
        thumbs and the knob's dot drawn where the controls draw them, at both ends of their travel
        and in between. For looking at, not for shipping.
    */
    juce::Image renderOverlay (const juce::Image& background, const juce::Image& thumb);

    /** The About picture as the window shows it: its title written where the window writes it,
        in the window's grey default font, and the close button in its highlighted look.
    */
    juce::Image renderAboutPreview (const juce::Image& about, const juce::Image& closeHighlighted);

    /** The number of pixels in which two renderings of the background differ outside the given
        areas (reference coordinates, scaled to the pictures' size and widened to whole pixels).
    */
    int countDifferencesOutside (const juce::Image& released, const juce::Image& pressed,
                                 const juce::Array<juce::Rectangle<int>>& areas);
}
