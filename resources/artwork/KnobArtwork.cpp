/*
 * Paints the fixed surroundings of the monitoring knob: title, scale, skirt, dot channel, cap and
 * readout window. The radii all start from the path and size of the knob's moving dot, so the
 * channel fits the dot and the skirt, scale and cap follow from the channel. Scale and channel
 * share PanelLayout's start and end angles, measured clockwise from 12 o'clock. Skirt, channel and
 * cap are painted in that order because each lies on top of the one before.
 */
#include "KnobArtwork.h"

#include "Faceplate.h"

#include "layout/PanelLayout.h"

namespace KnobArtwork
{
    namespace
    {
        const juce::Colour scaleColour { 0xff9ba1a9 };

        /** The point at radius from centre in the direction angle (radians clockwise from 12 o'clock). */
        juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
        {
            return centre.getPointOnCircumference (radius, angle);
        }

        juce::Rectangle<float> disc (juce::Point<float> centre, float radius)
        {
            return juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
        }

        // Linear and unclamped: 0 gives the start angle, 1 the end angle and 0.5 the direction
        // halfway between.
        float angleOf (float proportion)
        {
            return PanelLayout::knobStartAngle + proportion * (PanelLayout::knobEndAngle - PanelLayout::knobStartAngle);
        }

        void drawScale (juce::Graphics& g, juce::Point<float> centre, float innerRadius)
        {
            // Eleven ticks split the sweep into ten equal parts; steps 0, 5 and 10 are drawn
            // longer and heavier.
            for (auto step = 0; step <= 10; ++step)
            {
                const auto major = step % 5 == 0;
                const auto angle = angleOf ((float) step / 10.0f);
                const auto from = polar (centre, innerRadius, angle);
                const auto to = polar (centre, innerRadius + (major ? 6.0f : 4.0f), angle);
                g.setColour (major ? scaleColour : scaleColour.withAlpha (0.75f));
                g.drawLine ({ from, to }, major ? 1.4f : 1.1f);
            }

            const auto endFont = Faceplate::captionFont (8.5f, true, 0.1f);
            // The captions are centred 14 beyond the ticks' inner ends, which is 8 past the tip of
            // a long tick.
            const auto offAt = polar (centre, innerRadius + 14.0f, angleOf (0.0f));
            const auto maxAt = polar (centre, innerRadius + 14.0f, angleOf (1.0f));
            g.setColour (scaleColour);
            Faceplate::drawLettering (g, "OFF", endFont, offAt.x, offAt.y, juce::Justification::horizontallyCentred);
            Faceplate::drawLettering (g, "100", endFont, maxAt.x, maxAt.y, juce::Justification::horizontallyCentred);
        }

        void drawSkirt (juce::Graphics& g, juce::Point<float> centre, float radius)
        {
            juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.55f), centre.x, centre.y + 2.0f,
                                         juce::Colours::transparentBlack, centre.x + radius + 6.0f, centre.y + 2.0f, true);
            // Holds the shade at full strength to 3 pixels inside the rim and then fades it over
            // the next 9. With a radius of 39 the stop is 36 / 45 = 0.8. The radius has to exceed
            // 3 for the stop to lie inside the gradient.
            shadow.addColour ((double) ((radius - 3.0f) / (radius + 6.0f)), juce::Colours::black.withAlpha (0.55f));
            g.setGradientFill (shadow);
            // Shifted down by the same 2 pixels as the gradient's centre, so the fade ends exactly
            // at the ellipse's edge.
            g.fillEllipse (disc (centre, radius + 6.0f).translated (0.0f, 2.0f));

            g.setGradientFill ({ juce::Colour (0xff41454b), centre.x, centre.y - radius,
                                 juce::Colour (0xff141518), centre.x, centre.y + radius, false });
            g.fillEllipse (disc (centre, radius));

            // Fine knurling on the rim, so the body reads as a machined part.
            for (auto i = 0; i < 120; ++i)
            {
                const auto angle = juce::MathConstants<float>::twoPi * (float) i / 120.0f;
                // Runs from 1 at the top of the rim to 0 at the bottom, matching the skirt's
                // top-lit gradient. The white marks go from an alpha of 0.09 down to 0.03; the
                // dark ones between them stay constant.
                const auto light = std::cos (angle) * 0.5f + 0.5f;
                g.setColour (i % 2 == 0 ? juce::Colours::black.withAlpha (0.35f)
                                        : juce::Colours::white.withAlpha (0.03f + 0.06f * light));
                g.drawLine ({ polar (centre, radius - 2.5f, angle), polar (centre, radius - 0.3f, angle) }, 0.8f);
            }

            g.setColour (juce::Colours::black.withAlpha (0.8f));
            // Half a pixel in, so the one-pixel outline stays within the skirt's radius.
            g.drawEllipse (disc (centre, radius - 0.5f), 1.0f);
        }

        // Strokes one arc three times, from the widest to the narrowest. The round caps carry the
        // channel half its width past both end angles, which leaves room for the dot at its
        // limits. The width has to be more than 3, because the last stroke is narrower by that
        // amount.
        void drawChannel (juce::Graphics& g, juce::Point<float> centre, float pathRadius, float width)
        {
            juce::Path arc;
            arc.addCentredArc (centre.x, centre.y, pathRadius, pathRadius, 0.0f,
                               PanelLayout::knobStartAngle, PanelLayout::knobEndAngle, true);

            const juce::PathStrokeType lip (width + 1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
            const juce::PathStrokeType cut (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

            g.setColour (juce::Colours::white.withAlpha (0.09f));
            // The lip is 0.75 wider than the cut on either side and moved down by 0.75. The two
            // cancel along upper edges and add up to 1.5 along lower ones, so the light shows just
            // below the cut.
            g.strokePath (arc, lip, juce::AffineTransform::translation (0.0f, 0.75f));
            g.setColour (juce::Colour (0xff060708));
            g.strokePath (arc, cut);

            // The channel's floor catches a little light at its lower half.
            juce::ColourGradient floor (juce::Colours::white.withAlpha (0.0f), centre.x, centre.y - pathRadius,
                                        juce::Colours::white.withAlpha (0.06f), centre.x, centre.y + pathRadius, false);
            g.setGradientFill (floor);
            // With the width that drawMonitoring passes, this stroke is as wide as the dot's
            // diameter.
            g.strokePath (arc, juce::PathStrokeType (width - 3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // Layers a drop shadow, the spun face, fine rings and two rim lines. The face is opaque
        // and hides the shadow except where it peeks out below.
        void drawCap (juce::Graphics& g, juce::Point<float> centre, float radius)
        {
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.fillEllipse (disc (centre, radius + 1.0f).translated (0.0f, 1.0f));

            // Spun finish: brightness follows cos 2(angle), the two-lobed sheen of a turned face.
            constexpr auto wedges = 180;
            constexpr auto wedge = juce::MathConstants<float>::twoPi / (float) wedges;

            for (auto i = 0; i < wedges; ++i)
            {
                const auto angle = wedge * (float) i;
                // The 0.5 radian offset turns the bright lobes anticlockwise from the vertical.
                // Squaring the value further down narrows them: a sheen of 0.5 mixes in a quarter
                // of the lighter grey.
                const auto sheen = std::cos (2.0f * (angle + 0.5f)) * 0.5f + 0.5f;
                g.setColour (juce::Colour (0xff2c2f34).interpolatedWith (juce::Colour (0xff5a5f67), sheen * sheen));
                juce::Path piece;
                // Wedges are 2 degrees apart but 3 degrees wide, so the first covers -1 to 2 and
                // the next 1 to 4. The overlap keeps antialiased edges from showing as thin radial
                // seams.
                piece.addPieSegment (disc (centre, radius), angle - wedge * 0.5f, angle + wedge, 0.0f);
                g.fillPath (piece);
            }

            // A fixed seed gives the same rings on every drawing, so repeated renders at one size
            // match.
            juce::Random random (29);

            // Rings lie one pixel apart, starting at 1.5, and stop short of the cap's edge.
            for (auto r = 1.5f; r < radius; r += 1.0f)
            {
                g.setColour (random.nextBool() ? juce::Colours::white.withAlpha (0.04f * random.nextFloat())
                                               : juce::Colours::black.withAlpha (0.08f * random.nextFloat()));
                g.drawEllipse (disc (centre, r), 0.6f);
            }

            // The highlight is strongest at the top of the rim and gone a little below the centre,
            // leaving the lower rim to the dark outline.
            g.setGradientFill ({ juce::Colours::white.withAlpha (0.35f), centre.x, centre.y - radius,
                                 juce::Colours::white.withAlpha (0.0f), centre.x, centre.y + radius * 0.2f, false });
            g.drawEllipse (disc (centre, radius - 0.5f), 1.0f);
            g.setColour (juce::Colours::black.withAlpha (0.7f));
            g.drawEllipse (disc (centre, radius + 0.3f), 0.8f);
        }
    }

    // Computed in floating point so that an odd size keeps its half pixel: an area 101 wide has
    // its centre at 50.5 from its left edge.
    juce::Point<float> dotPathCentre (juce::Rectangle<int> knobArea)
    {
        const auto area = knobArea.toFloat();
        return { area.getX() + area.getWidth() * 0.5f, area.getY() + area.getHeight() * 0.5f };
    }

    // The shorter side decides, so the path stays a circle in an oblong area: 100 x 120 gives r =
    // 40 and a path radius of 38.4.
    float dotPathRadius (juce::Rectangle<int> knobArea)
    {
        // The knob's look puts its dot at 0.96 r, with r = min (width, height) / 2.5.
        return 0.96f * (float) juce::jmin (knobArea.getWidth(), knobArea.getHeight()) / 2.5f;
    }

    // Uses the same r as dotPathRadius, so both scale together; a shorter side of 100 gives a dot
    // radius of 6.
    float dotRadius (juce::Rectangle<int> knobArea)
    {
        return 0.15f * (float) juce::jmin (knobArea.getWidth(), knobArea.getHeight()) / 2.5f;
    }

    void drawMonitoring (juce::Graphics& g, juce::Rectangle<int> knobArea, juce::Rectangle<int> readoutArea)
    {
        const auto centre = dotPathCentre (knobArea);
        const auto pathRadius = dotPathRadius (knobArea);
        // The extra 3 pixels leave 1.5 clear on either side of the dot.
        const auto channelWidth = 2.0f * dotRadius (knobArea) + 3.0f;
        // For a knob area of 100 x 100 the path radius is 38.4 and the channel 15 wide, so the
        // skirt comes to 38.4 + 7.5 + 2.5 = 48.4.
        const auto skirtRadius = pathRadius + channelWidth * 0.5f + 2.5f;

        g.setColour (Faceplate::Colour::lettering);
        // Sits 24 above the skirt, outside the ticks, which end 10 beyond it.
        Faceplate::drawLettering (g, "MONITORING", Faceplate::captionFont (10.5f, true, 0.2f),
                                  centre.x, centre.y - skirtRadius - 24.0f, juce::Justification::horizontallyCentred);

        drawScale (g, centre, skirtRadius + 4.0f);
        drawSkirt (g, centre, skirtRadius);
        drawChannel (g, centre, pathRadius, channelWidth);
        // Ends 2 pixels inside the channel's inner edge, which leaves a narrow ring of skirt
        // showing. In the 100 x 100 case the cap's radius is 28.9.
        drawCap (g, centre, pathRadius - channelWidth * 0.5f - 2.0f);

        Faceplate::drawReadoutWindow (g, readoutArea);
    }
}
