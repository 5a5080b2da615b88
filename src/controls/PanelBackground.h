#pragma once

#include "controls/PictureSet.h"

/** The faceplate the panel shows under its live controls, released or with the mute buttons lit,
    at whatever size and desktop scale the panel has.

    Panels at most narrowWidth logical pixels wide show the half-size drawing, which scales down
    more cleanly; wider ones the full-size drawing. Within each, the pixels painted into choose
    the density (see PictureSet).
*/
class PanelBackground
{
public:
    PanelBackground();

    /** Draws the picture, released or pressed, filling area (logical pixels) at g's scale. */
    void draw (juce::Graphics& g, bool pressed, juce::Rectangle<int> area);

    /** Reserves the released picture for a panel drawing it into width x height logical pixels
        on a desktop of this scale, and returns the work that makes it, for the first paint to
        take ready (see PictureSet::reserve). */
    [[nodiscard]] static PictureSet::Preparation reserveFirst (int width, int height, float desktopScale);

    /** The widest panel, in logical pixels, that shows the half-size drawing. */
    static constexpr int narrowWidth = 228;

private:
    static std::vector<PictureSet::Source> sourcesFor (bool pressed, int width);

    PictureSet& setFor (bool pressed, int width);

    PictureSet halfReleased, halfPressed, fullReleased, fullPressed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelBackground)
};
