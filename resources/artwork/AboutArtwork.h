#pragma once

#include <juce_graphics/juce_graphics.h>

/** The About window's pictures: its background and its close button. Each is drawn at a whole
    scale of its size (2 for desktops that scale by 2), not resampled.
*/
namespace AboutArtwork
{
    /** The background, 528 x 212, with the product logo, the underlined link text under the
        window's invisible link area, the maker's mark, the close button in its normal look at its
        place, and an empty field where the window writes its title.
    */
    juce::Image renderBackground (int scale = 1);

    /** The close button's normal look: the background's pixels under the button, 48 x 17. */
    juce::Image renderCloseButton (int scale = 1);

    /** The close button lit, for the pointer over it and pressed: 48 x 17, transparent around its rounded corners. */
    juce::Image renderCloseButtonHighlighted (int scale = 1);
}
