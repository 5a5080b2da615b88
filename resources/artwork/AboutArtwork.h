#pragma once

#include <juce_graphics/juce_graphics.h>

/** The About window's pictures: its background and its close button. */
namespace AboutArtwork
{
    /** The background, 528 x 212, with the product logo, the underlined link text under the
        window's invisible link area, the maker's mark, the close button in its normal look at its
        place, and an empty field where the window writes its title.
    */
    juce::Image renderBackground();

    /** The close button's normal look: the background's pixels under the button, 48 x 17. */
    juce::Image renderCloseButton();

    /** The close button lit, for the pointer over it and pressed: 48 x 17, transparent around its rounded corners. */
    juce::Image renderCloseButtonHighlighted();
}
