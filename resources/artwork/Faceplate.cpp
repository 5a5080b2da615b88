/*
 * Checks that the fonts for the lettering are installed, then paints the surface, frames, windows
 * and marks that make up a picture. The typeface check is meant to run before anything is drawn,
 * because the drawing functions ask for their fonts by name and do not check again. Shapes are
 * built up from layers of paint, so the order of the fills decides which edge stays visible. The
 * functions keep no state between calls, but they leave the graphics context's colour or gradient
 * changed, so a caller sets its own before drawing on.
 */
#include "Faceplate.h"

namespace Faceplate
{
    using FaceplateStyle::glyphOutline;

    namespace
    {
        bool hasTypeface (const juce::String& family, const juce::StringArray& styles)
        {
            // The comparison is case-sensitive, so a family or style has to be spelled as the font
            // system lists it.
            if (! juce::Font::findAllTypefaceNames().contains (family))
                return false;

            const auto available = juce::Font::findAllTypefaceStyles (family);

            for (const auto& style : styles)
                if (! available.contains (style))
                    return false;

            return true;
        }

        constexpr const char* makerWord = "VELT";

        juce::Font makerWordFont (float scale)   { return captionFont (13.0f * scale, true, 0.42f); }
        float makerRingRadius (float scale)      { return 9.0f * scale; }
        float makerGap (float scale)             { return 8.0f * scale; }
    }

    juce::String findMissingTypeface()
    {
        // The text face is tested first, so when both are missing the caller hears about the logo
        // face only after the first is installed.
        if (! hasTypeface (textTypeface, { "Regular", "Bold" }))
            return textTypeface;

        if (! hasTypeface (logoTypeface, { "Book" }))
            return logoTypeface;

        return {};
    }

    juce::Font logoFont (float height, float tracking)
    {
        // The style must stay the one findMissingTypeface tests for. Tracking is a share of the
        // font height: 0.02 at height 50 adds one unit between letters.
        return juce::Font (logoTypeface, "Book", height).withExtraKerningFactor (tracking);
    }

    void drawPlate (juce::Graphics& g, juce::Rectangle<int> area, juce::uint32 grainSeed)
    {
        const auto bounds = area.toFloat();
        g.setGradientFill ({ Colour::plateTop, 0.0f, bounds.getY(), Colour::plateBottom, 0.0f, bounds.getBottom(), false });
        g.fillRect (area);

        // A grain that runs along whole rows reads as brushed metal and costs the PNG almost nothing.
        juce::Random random ((juce::int64) grainSeed);

        // The generator is seeded by the caller, so equal seeds and areas give equal grain and two
        // renderings can be compared pixel by pixel. Both random values are drawn for each row in
        // a fixed order; another draw in the loop would change the whole pattern.
        for (auto y = area.getY(); y < area.getBottom(); ++y)
        {
            const auto strength = random.nextFloat();
            const auto shade = random.nextBool() ? juce::Colours::white.withAlpha (0.018f * strength)
                                                 : juce::Colours::black.withAlpha (0.05f * strength);
            g.setColour (shade);
            g.fillRect (area.getX(), y, area.getWidth(), 1);
        }

        // A soft fall-off towards the left and right edges, as light falls on a real plate.
        juce::ColourGradient edges (juce::Colours::black.withAlpha (0.22f), bounds.getX(), 0.0f,
                                    juce::Colours::black.withAlpha (0.22f), bounds.getRight(), 0.0f, false);
        // Between these two stops the shade is fully clear. On an area 540 wide starting at 0, the
        // left fade ends at about 97 and the right one begins at about 443.
        edges.addColour (0.18, juce::Colours::transparentBlack);
        edges.addColour (0.82, juce::Colours::transparentBlack);
        g.setGradientFill (edges);
        g.fillRect (area);

        juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.045f), 0.0f, bounds.getY(),
                                    juce::Colours::transparentWhite, 0.0f, bounds.getY() + bounds.getHeight() * 0.3f, false);
        g.setGradientFill (sheen);
        g.fillRect (area);
    }

    void drawEngravedRule (juce::Graphics& g, int x1, int x2, int y)
    {
        g.setColour (Colour::engraveDark.withAlpha (0.9f));
        // x2 is exclusive, and the rule takes up rows y and y + 1.
        g.fillRect (x1, y, x2 - x1, 1);
        g.setColour (Colour::engraveLight.withAlpha (0.55f));
        g.fillRect (x1, y + 1, x2 - x1, 1);
    }

    void drawEngravedFrame (juce::Graphics& g, juce::Rectangle<int> area, float cornerSize)
    {
        const auto bounds = area.toFloat();

        g.setColour (Colour::recess.withAlpha (0.55f));
        g.fillRoundedRectangle (bounds.reduced (1.0f), cornerSize);

        g.setColour (Colour::engraveLight.withAlpha (0.6f));
        // The half-unit inset puts the one-unit stroke on whole pixels. Shifted down by one, the
        // light line ends up one row below area, and the dark outline drawn after it covers it
        // where the two overlap.
        g.drawRoundedRectangle (bounds.translated (0.0f, 1.0f).reduced (0.5f), cornerSize, 1.0f);
        g.setColour (Colour::engraveDark);
        g.drawRoundedRectangle (bounds.reduced (0.5f), cornerSize, 1.0f);
    }

    void drawReadoutWindow (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const auto bounds = area.toFloat();
        constexpr auto corner = 3.0f;

        // Bezel: dark above, a light lip below, as if the glass sat in a cut in the plate.
        g.setGradientFill ({ Colour::engraveDark, 0.0f, bounds.getY(),
                             Colour::engraveLight, 0.0f, bounds.getBottom(), false });
        // The bezel is filled whole; the glass, one unit smaller on each side, then leaves just a
        // rim of it showing.
        g.fillRoundedRectangle (bounds, corner);

        const auto glass = bounds.reduced (1.0f);
        g.setGradientFill ({ juce::Colour (0xff111316), 0.0f, glass.getY(),
                             Colour::readout, 0.0f, glass.getY() + glass.getHeight() * 0.6f, false });
        g.fillRoundedRectangle (glass, corner - 1.0f);

        // Inner shadow under the upper edge of the bezel.
        juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.6f), 0.0f, glass.getY(),
                                     juce::Colours::transparentBlack, 0.0f, glass.getY() + 4.0f, false);
        g.setGradientFill (shadow);
        g.fillRoundedRectangle (glass, corner - 1.0f);

        // A faint reflection along the top of the glass.
        g.setColour (juce::Colours::white.withAlpha (0.035f));
        g.fillRect (glass.reduced (3.0f, 0.0f).withY (glass.getY() + 2.0f).withHeight (1.0f));
    }

    float makerMarkWidth (float scale)
    {
        // drawMakerMark lays out ring, gap and word from the same helpers, so a change to the
        // parts here has to be made there too, or the mark is no longer centred.
        return makerRingRadius (scale) * 2.0f + makerGap (scale) + letteringWidth (makerWord, makerWordFont (scale));
    }

    void drawMakerMark (juce::Graphics& g, juce::Point<float> centre, float scale)
    {
        const auto ringRadius = makerRingRadius (scale);
        // With centre.x 270, scale 1 and a word 54 wide, the mark is 80 wide: left is 230, the
        // ring's centre 239 and the word starts at 256.
        const auto left = centre.x - makerMarkWidth (scale) * 0.5f;
        const juce::Point<float> ringCentre { left + ringRadius, centre.y };

        g.setColour (Colour::letteringDim);
        g.drawEllipse (juce::Rectangle<float> (ringRadius * 2.0f, ringRadius * 2.0f).withCentre (ringCentre),
                       1.2f * scale);

        // A V whose arms stop short of the ring, so the mark reads as a cut, not a shield.
        juce::Path vee;
        const auto arm = ringRadius * 0.55f;
        vee.startNewSubPath (ringCentre.x - arm, ringCentre.y - arm * 0.75f);
        vee.lineTo (ringCentre.x, ringCentre.y + arm * 0.95f);
        vee.lineTo (ringCentre.x + arm, ringCentre.y - arm * 0.75f);
        g.setColour (Colour::accent.withMultipliedBrightness (0.85f));
        g.strokePath (vee, juce::PathStrokeType (1.6f * scale, juce::PathStrokeType::mitered,
                                                 juce::PathStrokeType::butt));

        g.setColour (Colour::letteringDim);
        drawLettering (g, makerWord, makerWordFont (scale), left + ringRadius * 2.0f + makerGap (scale), centre.y,
                       juce::Justification::left);
    }

    void drawProductLogo (juce::Graphics& g, float x, float baselineY, float height)
    {
        const auto font = logoFont (height);
        const auto word = juce::String ("Kestrola");

        const auto outline = glyphOutline (word, font);
        const auto ink = outline.getBounds();
        // Subtracting the ink's own left edge removes the blank space before the K. Rounding keeps
        // the shift whole, so the ink can start up to half a unit away from x.
        const auto place = juce::AffineTransform::translation (std::round (x - ink.getX()), std::round (baselineY));

        // The gradient is in picture coordinates, since the transform passed to fillPath moves the
        // path and not the fill.
        g.setGradientFill ({ juce::Colour (0xffe6e9ee), 0.0f, baselineY - ink.getHeight(),
                             juce::Colour (0xffa9aeb6), 0.0f, baselineY, false });
        g.fillPath (outline, place);
    }

    void drawAccentRule (juce::Graphics& g, int x1, int x2, int y)
    {
        drawEngravedRule (g, x1, x2, y);

        // The one warm note on the plate: a short copper inlay at the start of the rule.
        constexpr auto inlayLength = 40;
        g.setColour (Colour::accent);
        // Painted after the rule, over both of its rows. A rule from 20 to 500 is copper up to 60;
        // one shorter than 40 is copper throughout, never longer than the rule.
        g.fillRect (x1, y, juce::jmin (inlayLength, x2 - x1), 2);
    }
}
