/*
 * Marks the places PanelLayout gives the live controls on top of the drawn pictures, so that a
 * mismatch can be seen, and counts the pixels in which two renderings differ. Both drawing
 * functions paint on a copy of the picture they get, and later marks cover earlier ones. They use
 * the layout's coordinates unscaled, so the pictures must have the size the layout is written for;
 * only the count scales its areas.
 */
#include "LayoutCheck.h"

#include "KnobArtwork.h"

#include "layout/PanelLayout.h"

namespace LayoutCheck
{
    namespace
    {
        juce::Rectangle<int> placed (const PanelLayout::Fraction& fraction)
        {
            return PanelLayout::place (fraction, (float) PanelLayout::referenceWidth, (float) PanelLayout::referenceHeight);
        }

        /** Draws a thumb where the fader's look draws it for a value at proportion of the range. */
        void drawThumb (juce::Graphics& g, const juce::Image& thumb, int faderLeft, float proportion)
        {
            // A 33-row thumb gives a radius of 16. Proportion 1 then puts its top on the fader's
            // first row, and 0 puts it faderHeight - 32 rows lower, where its last row falls just
            // past the fader and the clip below cuts it off.
            const auto radius = thumb.getHeight() / 2;
            const auto travel = PanelLayout::faderHeight - 2 * radius;
            const auto sliderPos = (float) (radius + (1.0 - proportion) * travel);
            const auto top = PanelLayout::groupY + PanelLayout::faderY + (int) (sliderPos - (float) radius);

            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (faderLeft, PanelLayout::groupY + PanelLayout::faderY, PanelLayout::faderWidth, PanelLayout::faderHeight);
            // Images are drawn with the opacity of the current colour, and the caller's outline
            // colour is half transparent.
            g.setOpacity (1.0f);
            g.drawImageAt (thumb, faderLeft, top);
        }

        /** Writes a readout as the panel's labels do: default face, the largest height up to 20
            at which the widest reading fits, inside the label's default border.
        */
        void drawReadout (juce::Graphics& g, const PanelLayout::Fraction& fraction, const juce::String& text,
                          juce::Justification justification)
        {
            const auto area = placed (fraction);
            // One sample sets the size for each text, so a short one such as OFF gets no larger
            // letters than a long one in an equally wide area. The loop ends at 1 even if the
            // sample never fits.
            auto height = 20.0f;

            while (height > 1.0f && juce::Font (height).getStringWidthFloat ("-63.5 dB") > (float) area.getWidth())
                height -= 1.0f;

            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (height));
            g.drawFittedText (text, area.reduced (5, 1), justification, 1, 0.0f);
        }
    }

    juce::Image renderOverlay (const juce::Image& background, const juce::Image& thumb)
    {
        // An Image is a handle to shared pixels, so a plain assignment would draw into the
        // caller's background.
        auto overlay = background.createCopy();
        juce::Graphics g (overlay);

        g.setColour (juce::Colours::cyan.withAlpha (0.8f));

        for (const auto* fraction : { &PanelLayout::muteIn, &PanelLayout::muteOut, &PanelLayout::inLeftLabel,
                                      &PanelLayout::inRightLabel, &PanelLayout::outLeftLabel, &PanelLayout::outRightLabel,
                                      &PanelLayout::monitorLabel, &PanelLayout::monitorKnob })
            g.drawRect (placed (*fraction));

        for (auto groupX : { PanelLayout::inputGroupX, PanelLayout::outputGroupX })
        {
            g.setColour (juce::Colours::magenta.withAlpha (0.6f));
            g.drawRect (groupX, PanelLayout::groupY, PanelLayout::groupWidth, PanelLayout::groupHeight);

            for (auto faderX : { PanelLayout::leftFaderX, PanelLayout::rightFaderX })
            {
                const auto faderLeft = groupX + faderX;
                g.setColour (juce::Colours::yellow.withAlpha (0.5f));
                g.drawRect (faderLeft, PanelLayout::groupY + PanelLayout::faderY, PanelLayout::faderWidth, PanelLayout::faderHeight);

                // The right fader gets 1 - proportion, which turns 0, 0.5 and 1 into 1, 0.5 and 0,
                // so both faders show thumbs at the same three heights.
                for (auto proportion : { 0.0f, 0.5f, 1.0f })
                    drawThumb (g, thumb, faderLeft, faderX == PanelLayout::leftFaderX ? proportion : 1.0f - proportion);
            }
        }

        drawReadout (g, PanelLayout::inLeftLabel, "12.3 dB ", juce::Justification::right);
        drawReadout (g, PanelLayout::inRightLabel, "34.0 dB ", juce::Justification::right);
        drawReadout (g, PanelLayout::outLeftLabel, "-40.0 dB", juce::Justification::left);
        drawReadout (g, PanelLayout::outRightLabel, "-6.0 dB ", juce::Justification::left);
        drawReadout (g, PanelLayout::monitorLabel, "OFF", juce::Justification::centred);

        const auto knob = placed (PanelLayout::monitorKnob);
        const auto centre = KnobArtwork::dotPathCentre (knob);
        const auto dot = KnobArtwork::dotRadius (knob);

        for (auto step = 0; step <= 4; ++step)
        {
            // Five dots cut the travel into quarters: step 0 is the start angle, 2 the middle and
            // 4 the end. Angles are radians clockwise from the top, and the red dot tells the
            // start from the end.
            const auto angle = PanelLayout::knobStartAngle + (float) step / 4.0f * (PanelLayout::knobEndAngle - PanelLayout::knobStartAngle);
            const auto at = centre.getPointOnCircumference (KnobArtwork::dotPathRadius (knob), angle);
            g.setColour (step == 0 ? juce::Colours::red : juce::Colours::green);
            g.fillEllipse (juce::Rectangle<float> (2.0f * dot, 2.0f * dot).withCentre (at));
        }

        return overlay;
    }

    juce::Image renderAboutPreview (const juce::Image& about, const juce::Image& closeHighlighted)
    {
        auto preview = about.createCopy();
        juce::Graphics g (preview);

        g.setColour (juce::Colours::grey);
        g.drawFittedText ("Kestrola v2.0.0.0", { PanelLayout::aboutTitleX, PanelLayout::aboutTitleY,
                                                PanelLayout::aboutTitleWidth, PanelLayout::aboutTitleHeight },
                          juce::Justification::left, 1, 0.0f);

        g.setOpacity (1.0f);
        // Placed 8 pixels to the right of the close button's rectangle, so that the picture's own
        // pixels there stay visible beside it.
        g.drawImageAt (closeHighlighted, PanelLayout::aboutCloseX + PanelLayout::aboutCloseWidth + 8, PanelLayout::aboutCloseY);

        g.setColour (juce::Colours::cyan.withAlpha (0.8f));
        g.drawRect (PanelLayout::aboutLinkX, PanelLayout::aboutLinkY, PanelLayout::aboutLinkWidth, PanelLayout::aboutLinkHeight);
        g.drawRect (PanelLayout::aboutCloseX, PanelLayout::aboutCloseY, PanelLayout::aboutCloseWidth, PanelLayout::aboutCloseHeight);
        return preview;
    }

    int countDifferencesOutside (const juce::Image& released, const juce::Image& pressed,
                                 const juce::Array<juce::Rectangle<int>>& areas)
    {
        // The caller must pass equal sizes: the loops use the size of released for both pictures,
        // and this check acts in debug builds only.
        jassert (released.getBounds() == pressed.getBounds());

        const auto scaleX = (float) released.getWidth() / (float) PanelLayout::referenceWidth;
        const auto scaleY = (float) released.getHeight() / (float) PanelLayout::referenceHeight;
        juce::RectangleList<int> allowed;

        // Rounding goes outwards, so a pixel that an area covers only in part is not counted. At a
        // scale of 1.5, an area from x = 5 to 8 becomes 7.5 to 12 and is widened to 7 to 12.
        for (const auto& area : areas)
            allowed.add (area.toFloat().transformedBy (juce::AffineTransform::scale (scaleX, scaleY)).getSmallestIntegerContainer());

        const juce::Image::BitmapData a (released, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (pressed, juce::Image::BitmapData::readOnly);
        auto differences = 0;

        // Colours must match exactly, alpha included, so the slightest change counts. With no
        // areas, the whole picture is compared.
        for (auto y = 0; y < released.getHeight(); ++y)
            for (auto x = 0; x < released.getWidth(); ++x)
                if (! allowed.containsPoint ({ x, y }) && a.getPixelColour (x, y) != b.getPixelColour (x, y))
                    ++differences;

        return differences;
    }
}
