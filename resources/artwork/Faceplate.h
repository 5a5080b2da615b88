#pragma once

#include "controls/FaceplateStyle.h"
#include "layout/PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

/** The shared material of all pictures: the colours and lettering of the faceplate (the
    controls' FaceplateStyle, which the panel also writes with) and its recurring parts
    (surface, engraved frames, readout windows).

    Everything is drawn in the coordinates of the picture at its reference size; a caller that
    wants a smaller picture adds a scale to the graphics context first.
*/
namespace Faceplate
{
    namespace Colour = FaceplateStyle::Colour;

    /** Draws what follows at a whole scale of the reference size; nothing changes at scale 1. */
    inline void scaleTo (juce::Graphics& g, int scale)
    {
        if (scale != 1)
            g.addTransform (juce::AffineTransform::scale ((float) scale));
    }

    /** The typefaces the lettering is set in; both come with Debian's fonts-urw-base35. */
    using FaceplateStyle::textTypeface;
    static constexpr const char* logoTypeface = "URW Gothic";

    /** Names the first typeface the lettering needs that this machine lacks, or an empty string. */
    juce::String findMissingTypeface();

    using FaceplateStyle::captionFont;
    using FaceplateStyle::drawLettering;
    using FaceplateStyle::letteringWidth;

    /** The product's wordmark face. */
    juce::Font logoFont (float height, float tracking = 0.02f);

    /** The plate itself: a dark anodised surface with a fine horizontal grain. */
    void drawPlate (juce::Graphics& g, juce::Rectangle<int> area, juce::uint32 grainSeed);

    /** A horizontal engraved rule: a dark cut with a light lower lip, one pixel each. */
    void drawEngravedRule (juce::Graphics& g, int x1, int x2, int y);

    /** A recessed, engraved frame: slightly darker field, dark outer cut, light inner lip. */
    void drawEngravedFrame (juce::Graphics& g, juce::Rectangle<int> area, float cornerSize);

    /** A readout window exactly covering area: near-black glass with a bevelled bezel. */
    void drawReadoutWindow (juce::Graphics& g, juce::Rectangle<int> area);

    /** The maker's mark: a V cut into a ring, with the word "VELT", centred on centre. */
    void drawMakerMark (juce::Graphics& g, juce::Point<float> centre, float scale);

    /** The width of the maker's mark at the given scale. */
    float makerMarkWidth (float scale);

    /** The product's wordmark "Kestrola", its baseline at baselineY, starting at x. */
    void drawProductLogo (juce::Graphics& g, float x, float baselineY, float height);

    /** An engraved rule that begins with a short copper inlay, under the product's name. */
    void drawAccentRule (juce::Graphics& g, int x1, int x2, int y);
}
