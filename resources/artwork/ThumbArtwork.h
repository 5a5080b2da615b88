#pragma once

#include <juce_graphics/juce_graphics.h>

/** The fader thumb: a light grey cap with a grey centre groove on its middle pixel row, drawn at
    a whole scale of its size (2 for desktops that scale by 2).
*/
namespace ThumbArtwork
{
    /** The normal thumb, 22 x 33, transparent around the cap's rounded corners. */
    juce::Image renderNormal (int scale = 1);

    /** The same cap with a warm tint, shown while the faders are linked or one is under the pointer. */
    juce::Image renderHighlighted (int scale = 1);
}
