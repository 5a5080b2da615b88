#include "controls/FaceplateStyle.h"

namespace FaceplateStyle
{
    namespace
    {
        float capitalHeight (const juce::Font& font)
        {
            return -glyphOutline ("H", font).getBounds().getY();
        }
    }

    namespace
    {
        juce::Path outlineOfRun (const juce::String& text, const juce::Font& font, float x)
        {
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (font, text, x, 0.0f);

            juce::Path outline;
            glyphs.createPath (outline);
            return outline;
        }

        /** A face draws nothing, not even its missing-glyph box, for a character it lacks. */
        bool lacks (const juce::Font& font, juce::juce_wchar character)
        {
            juce::Path outline;
            return ! juce::CharacterFunctions::isWhitespace (character)
                && (! font.getTypefacePtr()->getOutlineForGlyph ((int) character, outline) || outline.isEmpty());
        }
    }

    juce::Path glyphOutline (const juce::String& text, const juce::Font& font)
    {
        const auto fallback = juce::Font (fallbackTypeface, font.getHeight(), font.getStyleFlags()).withExtraKerningFactor (font.getExtraKerningFactor());

        // Runs of the characters the lettering's face has, and of those it lacks, set one after
        // the other; a text of one run is set exactly as the pictures' captions always were.
        juce::Path outline;
        auto x = 0.0f;

        for (auto start = text.getCharPointer(); ! start.isEmpty();)
        {
            const auto missing = lacks (font, *start);
            auto end = start;

            while (! end.isEmpty() && lacks (font, *end) == missing)
                ++end;

            const juce::String run (start, end);
            const auto& face = missing ? fallback : font;
            outline.addPath (outlineOfRun (run, face, x));
            x += face.getStringWidthFloat (run);
            start = end;
        }

        return outline;
    }

    juce::Font captionFont (float height, bool bold, float tracking)
    {
        return juce::Font (textTypeface, bold ? "Bold" : "Regular", height).withExtraKerningFactor (tracking);
    }

    float letteringWidth (const juce::String& text, const juce::Font& font)
    {
        return glyphOutline (text, font).getBounds().getWidth();
    }

    void drawLettering (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                        float x, float centreY, juce::Justification justification)
    {
        auto outline = glyphOutline (text, font);
        const auto ink = outline.getBounds();

        // The ink's own left edge, not the pen position, decides where the text starts, so that
        // centred and right-aligned captions line up with what is drawn around them.
        auto left = x - ink.getX();

        if (justification.testFlags (juce::Justification::horizontallyCentred))
            left = x - ink.getCentreX();
        else if (justification.testFlags (juce::Justification::right))
            left = x - ink.getRight();

        const auto baseline = std::round (centreY + capitalHeight (font) * 0.5f);
        g.fillPath (outline, juce::AffineTransform::translation (std::round (left), baseline));
    }
}
