#pragma once

#include "layout/PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

/** The faceplate's colours and lettering: the pictures are drawn with them, and so is what the
    panel writes live over the pictures, so that both read as one engraved plate.
*/
namespace FaceplateStyle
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

    /** The typeface the lettering is set in; it comes with Debian's fonts-urw-base35. */
    static constexpr const char* textTypeface = "Nimbus Sans";

    /** The typeface of the few characters the lettering's face lacks (such as a menu path's
        arrow); it comes with Debian's fonts-dejavu-core. */
    static constexpr const char* fallbackTypeface = "DejaVu Sans";

    /** Caption lettering: Nimbus Sans, bold or regular, letter-spaced by tracking (a fraction of the height). */
    juce::Font captionFont (float height, bool bold, float tracking = 0.12f);

    /** Draws one line of text with its capital height centred on centreY and its baseline on a
        whole unit of g's coordinates (a whole pixel of a picture at its reference size), so that
        small captions stay crisp.
        x is the left edge, the centre or the right edge, as the justification's horizontal flag says.
    */
    void drawLettering (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                        float x, float centreY, juce::Justification justification);

    /** Width of a line of lettering as drawLettering sets it. */
    float letteringWidth (const juce::String& text, const juce::Font& font);

    /** The outline of a line of text set in font, its pen starting at 0 on the baseline 0; the
        characters the font's face lacks are set in the fallback typeface. */
    juce::Path glyphOutline (const juce::String& text, const juce::Font& font);
}
