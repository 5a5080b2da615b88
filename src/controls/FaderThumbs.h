#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The thumb pictures of one fader group at window scale. Each group owns its own set, so the
    link state one group shows never reaches the faders of another.
*/
struct FaderThumbs
{
    juce::Image normal;     ///< the normal picture
    juce::Image highlight;  ///< the highlighted picture, with a red centre line
    juce::Image current;    ///< drawn while a fader is not hovered: normal after a rescale, then
                            ///< whichever of the two the group's last link change chose
};

/** What holds the thumb pictures of the faders inside it: the fader look finds it among a
    fader's parents.
*/
class FaderThumbSource
{
public:
    virtual ~FaderThumbSource() = default;

    virtual const FaderThumbs& getThumbs() const noexcept = 0;
};
