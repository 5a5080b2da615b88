#pragma once

#include "layout/PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

/** The shared material of all pictures: colours, lettering and the recurring parts of the
    faceplate (surface, engraved frames, readout windows).

    Everything is drawn in the coordinates of the picture at its reference size; a caller that
    wants a smaller picture adds a scale to the graphics context first.
*/
namespace Faceplate
{
    namespace Colour
    {
        inline const juce::Colour plateTop      { 0xff2a2d32 };
        inline const juce::Colour plateBottom   { 0xff1b1d20 };
        inline const juce::Colour recess        { 0xff17181b };
        inline const juce::Colour engraveDark   { 0xff0b0c0d };
        inline const juce::Colour engraveLight  { 0xff3d4148 };
        inline const juce::Colour lettering     { 0xffc3c8cf };
        inline const juce::Colour letteringDim  { 0xff7e848c };
        inline const juce::Colour accent        { PanelLayout::accentColour };
        inline const juce::Colour readout       { 0xff070809 };
        inline const juce::Colour muteLit       { 0xffe5302a };
    }

    /** Draws what follows at a whole scale of the reference size; nothing changes at scale 1. */
    inline void scaleTo (juce::Graphics& g, int scale)
    {
        if (scale != 1)
            g.addTransform (juce::AffineTransform::scale ((float) scale));
    }

    /** The typefaces the lettering is set in; both come with Debian's fonts-urw-base35. */
    static constexpr const char* textTypeface = "Nimbus Sans";
    static constexpr const char* logoTypeface = "URW Gothic";

    /** Names the first typeface the lettering needs that this machine lacks, or an empty string. */
    juce::String findMissingTypeface();

    /** Caption lettering: Nimbus Sans, bold or regular, letter-spaced by tracking (a fraction of the height). */
    juce::Font captionFont (float height, bool bold, float tracking = 0.12f);

    /** The product's wordmark face. */
    juce::Font logoFont (float height, float tracking = 0.02f);

    /** Draws one line of text with its capital height centred on centreY and its baseline on a
        whole pixel (at the reference size), so that small captions stay crisp.
        x is the left edge, the centre or the right edge, as the justification's horizontal flag says.
    */
    void drawLettering (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                        float x, float centreY, juce::Justification justification);

    /** Width of a line of lettering as drawLettering sets it. */
    float letteringWidth (const juce::String& text, const juce::Font& font);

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
