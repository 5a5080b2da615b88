/*
 * Draws a framed pair of fader tracks with their scales and maps dB values to pixel rows. Vertical
 * positions follow from the PanelLayout constants, horizontal ones from the section's group edge
 * and readout rectangles. Side scales and centre ticks both take their rows from grooveRow, which
 * repeats the fader's own rounding, so a tick lines up with the thumb's groove at that value. The
 * frames are drawn first because their translucent fields would otherwise dim the lettering and
 * windows.
 */
#include "FaderSectionArtwork.h"

#include "Faceplate.h"

#include "layout/PanelLayout.h"

namespace FaderSectionArtwork
{
    namespace
    {
        // The fader insets its travel by the thumb's half height at both ends, and the thumb's
        // centre groove is its middle pixel row.
        constexpr auto thumbRadius = PanelLayout::thumbHeight / 2;
        constexpr auto faderTop    = PanelLayout::groupY + PanelLayout::faderY;
        constexpr auto faderBottom = faderTop + PanelLayout::faderHeight;
        // Distance the groove covers between its end positions. A fader 200 high with a thumb of
        // 30 has a radius of 15 and a travel of 170.
        constexpr auto travel      = PanelLayout::faderHeight - 2 * thumbRadius;

        // The 38 pixels above the fader hold the title, centred 13 below the box top, and the row
        // with L, R and dB, centred at 29.
        constexpr auto boxTop        = faderTop - 38;
        constexpr auto boxBottom     = faderBottom + 2;
        constexpr auto stripPaddingX = 10;
        constexpr auto stripPaddingY = 7;

        const juce::Colour scaleColour { 0xff9ba1a9 };

        // The sign passes through CharPointer_UTF8 because juce::String expects plain ASCII from
        // an ordinary char literal. Zero and positive values get no sign.
        juce::String dbText (double value)
        {
            const auto magnitude = juce::String (std::abs (juce::roundToInt (value)));
            return value < 0.0 ? juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + magnitude : magnitude;
        }

        // Marks multiples of five and both ends of the range, so the limits are labelled even when
        // they fall between steps. A range of -12 to 10 labels -12, -10, -5, 0, 5 and 10.
        bool isLabelled (const Section& section, int value)
        {
            return value % 5 == 0 || value == (int) section.minDb || value == (int) section.maxDb;
        }

        // The union also takes in the gap between the two windows. The strip's left and right
        // edges serve as those of the fader box too, so changing the padding resizes both frames.
        juce::Rectangle<int> readoutStrip (const Section& section)
        {
            return section.leftReadout.getUnion (section.rightReadout).expanded (stripPaddingX, stripPaddingY);
        }

        // Reaches nine pixels past the groove's end positions, so the slot still shows beyond the
        // groove at either limit. The light rim goes down first and the black cut covers all but
        // its edge.
        void drawSlot (juce::Graphics& g, int centreX)
        {
            const auto slot = juce::Rectangle<float> ((float) centreX - 2.0f, (float) (faderTop + thumbRadius - 9),
                                                      4.0f, (float) (travel + 18));

            g.setColour (Faceplate::Colour::engraveLight.withAlpha (0.7f));
            g.fillRoundedRectangle (slot.expanded (1.0f).translated (0.0f, 0.5f), 2.5f);
            g.setColour (juce::Colour (0xff030303));
            g.fillRoundedRectangle (slot.expanded (0.5f), 2.5f);

            juce::ColourGradient depth (juce::Colours::white.withAlpha (0.0f), slot.getX(), 0.0f,
                                        juce::Colours::white.withAlpha (0.07f), slot.getRight(), 0.0f, false);
            g.setGradientFill (depth);
            g.fillRoundedRectangle (slot.reduced (0.5f, 1.0f), 1.5f);
        }

        /** Ticks and numbers along one track; outward is -1 for a scale on the left of the track, +1 on the right. */
        void drawScale (juce::Graphics& g, const Section& section, int centreX, int outward)
        {
            const auto thumbEdge = centreX + outward * (PanelLayout::thumbWidth / 2);
            const auto numberFont = Faceplate::captionFont (9.0f, false, 0.04f);
            // Ticks start 3 pixels outside the thumb and run for 3 or 7, so a labelled one ends 10
            // out and leaves 4 before its number. For a right-hand track at 100 with a thumb 40
            // wide, the edge is 120, the long tick covers 123 to 130 and the number starts at 134.
            const auto numberEdge = thumbEdge + outward * 14;
            // Aligning towards the track makes longer numbers grow outwards, away from the ticks.
            const auto numberJustification = outward < 0 ? juce::Justification::right : juce::Justification::left;

            for (auto value = (int) section.minDb; value <= (int) section.maxDb; ++value)
            {
                const auto row = grooveRow (section, value);
                const auto labelled = isLabelled (section, value);
                const auto length = labelled ? 7 : 3;
                const auto inner = thumbEdge + outward * 3;
                const auto outer = inner + outward * length;

                g.setColour (labelled ? scaleColour : scaleColour.withAlpha (0.5f));
                // On the left side outer is the smaller x, so the minimum and the absolute width
                // give a valid rectangle for both directions.
                g.fillRect (juce::jmin (inner, outer), row, std::abs (outer - inner), 1);

                if (labelled)
                {
                    g.setColour (scaleColour);
                    // The half pixel is the middle of the one-pixel tick, which centres the number
                    // on it.
                    Faceplate::drawLettering (g, dbText (value), numberFont, (float) numberEdge, (float) row + 0.5f, numberJustification);
                }
            }

            g.setColour (scaleColour.withAlpha (0.7f));
            Faceplate::drawLettering (g, "dB", Faceplate::captionFont (8.0f, false, 0.04f), (float) numberEdge,
                                      (float) boxTop + 29.0f, numberJustification);
        }

        /** Short ticks in the gap between the two thumbs, where both scales meet. */
        void drawCentreTicks (juce::Graphics& g, const Section& section, int leftCentre, int rightCentre)
        {
            // Leaves two pixels clear beside either thumb. With centres at 100 and 160 and thumbs
            // 40 wide, the ticks run from 122 to 138.
            const auto from = leftCentre + PanelLayout::thumbWidth / 2 + 2;
            const auto to = rightCentre - PanelLayout::thumbWidth / 2 - 2;

            g.setColour (scaleColour.withAlpha (0.55f));

            for (auto value = (int) section.minDb; value <= (int) section.maxDb; ++value)
                if (isLabelled (section, value))
                    g.fillRect (from, grooveRow (section, value), to - from, 1);
        }
    }

    int trackCentreX (const Section& section, int faderX)
    {
        return section.groupX + faderX + PanelLayout::thumbWidth / 2;
    }

    // Needs maxDb above minDb, since the range is a divisor; values outside it are held at the
    // ends. With a range of -60 to 0, radius 15 and travel 170, a value of -20 gives a slider
    // position of about 71.67, a thumb top of 56 after truncation, and row faderTop + 71. Rounding
    // instead of truncating would put this tick one row below the groove.
    int grooveRow (const Section& section, double value)
    {
        // The same arithmetic as the fader: its position in single precision, the thumb's top
        // truncated, the groove in the thumb's middle row.
        const auto proportion = juce::jlimit (0.0, 1.0, (value - section.minDb) / (section.maxDb - section.minDb));
        const auto sliderPos = (float) (thumbRadius + (1.0 - proportion) * travel);
        const auto thumbTop = (int) (sliderPos - (float) thumbRadius);
        return faderTop + thumbTop + thumbRadius;
    }

    void draw (juce::Graphics& g, const Section& section)
    {
        const auto strip = readoutStrip (section);
        // Shares its side edges with the strip, so the two frames line up as one column.
        const auto box = juce::Rectangle<int>::leftTopRightBottom (strip.getX(), boxTop, strip.getRight(), boxBottom);
        const auto leftCentre = trackCentreX (section, PanelLayout::leftFaderX);
        const auto rightCentre = trackCentreX (section, PanelLayout::rightFaderX);

        Faceplate::drawEngravedFrame (g, box, 6.0f);
        Faceplate::drawEngravedFrame (g, strip, 6.0f);

        g.setColour (Faceplate::Colour::lettering);
        Faceplate::drawLettering (g, section.title, Faceplate::captionFont (10.5f, true, 0.2f),
                                  (float) (leftCentre + rightCentre) * 0.5f, (float) boxTop + 13.0f,
                                  juce::Justification::horizontallyCentred);

        g.setColour (Faceplate::Colour::letteringDim);
        const auto channelFont = Faceplate::captionFont (9.5f, true, 0.0f);
        Faceplate::drawLettering (g, "L", channelFont, (float) leftCentre, (float) boxTop + 29.0f, juce::Justification::horizontallyCentred);
        Faceplate::drawLettering (g, "R", channelFont, (float) rightCentre, (float) boxTop + 29.0f, juce::Justification::horizontallyCentred);

        drawScale (g, section, leftCentre, -1);
        drawScale (g, section, rightCentre, 1);
        drawCentreTicks (g, section, leftCentre, rightCentre);
        drawSlot (g, leftCentre);
        drawSlot (g, rightCentre);

        // The windows go over the strip's frame, which was filled earlier.
        Faceplate::drawReadoutWindow (g, section.leftReadout);
        Faceplate::drawReadoutWindow (g, section.rightReadout);
    }
}
