/*
 * Paints the whole panel background, with the mute buttons either released or pressed, into an
 * image of the size asked for. Everything is laid out in the 540 x 580 reference size, and render
 * stretches that drawing to fit, so draw and its helpers never see the real size. The pressed flag
 * reaches the two mute buttons and nothing else, which lets the picture program compare both
 * states and reject a difference outside the rectangles given by switchableAreas.
 */
#include "BackgroundArtwork.h"

#include "Faceplate.h"
#include "FaderSectionArtwork.h"
#include "KnobArtwork.h"

#include "layout/PanelLayout.h"

namespace BackgroundArtwork
{
    namespace
    {
        juce::Rectangle<int> placed (const PanelLayout::Fraction& fraction)
        {
            // Turns a layout fraction into whole units of the reference size. The drawn buttons
            // and the areas left out of the comparison both come from here, so they agree.
            return PanelLayout::place (fraction, (float) PanelLayout::referenceWidth, (float) PanelLayout::referenceHeight);
        }

        const juce::Rectangle<int> muteIn  = placed (PanelLayout::muteIn);
        const juce::Rectangle<int> muteOut = placed (PanelLayout::muteOut);

        const FaderSectionArtwork::Section inputSection {
            "INPUT GAIN", PanelLayout::inputGroupX, PanelLayout::inputMinDb, PanelLayout::inputMaxDb,
            placed (PanelLayout::inLeftLabel), placed (PanelLayout::inRightLabel)
        };

        const FaderSectionArtwork::Section outputSection {
            "OUTPUT LEVEL", PanelLayout::outputGroupX, PanelLayout::outputMinDb, PanelLayout::outputMaxDb,
            placed (PanelLayout::outLeftLabel), placed (PanelLayout::outRightLabel)
        };

        constexpr auto margin = 28;
        constexpr auto headerRuleY = 76;

        void drawHeader (juce::Graphics& g)
        {
            Faceplate::drawProductLogo (g, (float) margin, 59.0f, 44.0f);

            const auto right = (float) (PanelLayout::referenceWidth - margin);
            g.setColour (Faceplate::Colour::lettering);
            Faceplate::drawLettering (g, "STEREO USB MICROPHONE", Faceplate::captionFont (10.0f, true, 0.2f),
                                      right, 40.0f, juce::Justification::right);
            g.setColour (Faceplate::Colour::letteringDim);
            Faceplate::drawLettering (g, "CONTROL PANEL", Faceplate::captionFont (9.0f, false, 0.3f),
                                      right, 54.0f, juce::Justification::right);

            Faceplate::drawAccentRule (g, margin, PanelLayout::referenceWidth - margin, headerRuleY);
        }

        void drawMuteButton (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption, bool lit)
        {
            // The button is cut out of this picture by its rectangle, so nothing of it may spill outside.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (area);

            const auto bounds = area.toFloat();
            const auto cap = bounds.reduced (2.5f);
            constexpr auto corner = 5.0f;

            // The well and its outline are pulled in by half a unit, so the one-unit stroke,
            // centred on its path, ends exactly at the button's rectangle instead of being
            // clipped.
            g.setColour (Faceplate::Colour::engraveDark);
            g.fillRoundedRectangle (bounds.reduced (0.5f), corner + 2.0f);
            g.setColour (Faceplate::Colour::engraveLight.withAlpha (0.5f));
            g.drawRoundedRectangle (bounds.reduced (0.5f), corner + 2.0f, 1.0f);

            // Pressing swaps the shading: a released cap is lighter at the top, a lit one lighter
            // at the bottom, so it looks pushed in.
            const auto faceTop = lit ? juce::Colour (0xff25272b) : juce::Colour (0xff3a3d43);
            const auto faceBottom = lit ? juce::Colour (0xff2e3035) : juce::Colour (0xff222428);
            g.setGradientFill ({ faceTop, 0.0f, cap.getY(), faceBottom, 0.0f, cap.getBottom(), false });
            g.fillRoundedRectangle (cap, corner);

            if (lit)
            {
                // A radial glow around the lamp whose second point sets the radius, 0.6 of the
                // cap's width. The sides are only 0.5 away, so level with the centre the alpha
                // there is still about 0.7 / 6 = 0.12, and the cap's shape ends the glow.
                juce::ColourGradient glow (Faceplate::Colour::muteLit.withAlpha (0.7f), cap.getCentreX(), cap.getY() + 10.0f,
                                           Faceplate::Colour::muteLit.withAlpha (0.0f), cap.getCentreX() + cap.getWidth() * 0.6f,
                                           cap.getY() + 10.0f, true);
                g.setGradientFill (glow);
                g.fillRoundedRectangle (cap, corner);
            }

            g.setColour (juce::Colours::white.withAlpha (lit ? 0.05f : 0.14f));
            // The line takes a whole row, so the cast drops the half: a button at y 500 has its
            // cap at 502.5 and this line on row 502.
            g.drawHorizontalLine ((int) cap.getY(), cap.getX() + corner, cap.getRight() - corner);
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            // Growing the path by half a unit puts the whole stroke just outside the cap, so it
            // darkens the gap and not the face.
            g.drawRoundedRectangle (cap.expanded (0.5f), corner + 0.5f, 1.0f);

            const auto lamp = juce::Rectangle<float> (22.0f, 3.0f).withCentre ({ cap.getCentreX(), cap.getY() + 9.5f });

            if (lit)
            {
                // The lamp is built up from wide to narrow: a faint halo of 28 x 8, the 22 x 3
                // lamp, then a bright core of 14 x 1. Another order would hide the smaller shapes.
                g.setColour (Faceplate::Colour::muteLit.withAlpha (0.35f));
                g.fillRoundedRectangle (lamp.expanded (3.0f, 2.5f), 3.5f);
                g.setColour (juce::Colour (0xffff6a55));
                g.fillRoundedRectangle (lamp, 1.5f);
                g.setColour (juce::Colour (0xffffd2c8));
                g.fillRoundedRectangle (lamp.reduced (4.0f, 1.0f), 0.5f);
            }
            else
            {
                g.setColour (juce::Colour (0xff3b1614));
                g.fillRoundedRectangle (lamp, 1.5f);
                g.setColour (juce::Colours::black.withAlpha (0.6f));
                g.drawHorizontalLine ((int) lamp.getY(), lamp.getX() + 1.0f, lamp.getRight() - 1.0f);
            }

            g.setColour (lit ? juce::Colour (0xffffe1da) : Faceplate::Colour::letteringDim);
            Faceplate::drawLettering (g, caption, Faceplate::captionFont (9.5f, true, 0.14f),
                                      cap.getCentreX(), cap.getY() + 24.0f, juce::Justification::horizontallyCentred);
        }
    }

    void draw (juce::Graphics& g, bool pressed)
    {
        const juce::Rectangle<int> whole (PanelLayout::referenceWidth, PanelLayout::referenceHeight);
        // The plate goes first, as the rest is painted over it. It must come out the same in both
        // states, so nothing passed here may depend on pressed.
        Faceplate::drawPlate (g, whole, 0x4b53u);

        drawHeader (g);
        FaderSectionArtwork::draw (g, inputSection);
        FaderSectionArtwork::draw (g, outputSection);
        KnobArtwork::drawMonitoring (g, placed (PanelLayout::monitorKnob), placed (PanelLayout::monitorLabel));

        drawMuteButton (g, muteIn, "MUTE IN", pressed);
        drawMuteButton (g, muteOut, "MUTE OUT", pressed);

        // The sum is converted to float before halving, so centres at 500 and 503 give 501.5.
        const auto markCentreY = (float) (muteIn.getCentreY() + muteOut.getCentreY()) * 0.5f;
        Faceplate::drawMakerMark (g, { (float) PanelLayout::referenceWidth * 0.5f, markCentreY }, 1.0f);
    }

    juce::Image render (int width, int height, bool pressed)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        // Width and height scale separately: 270 x 290 gives 0.5 both ways, but a size of other
        // proportions would distort the drawing.
        g.addTransform (juce::AffineTransform::scale ((float) width / (float) PanelLayout::referenceWidth,
                                                      (float) height / (float) PanelLayout::referenceHeight));
        draw (g, pressed);
        return image;
    }

    juce::Array<juce::Rectangle<int>> switchableAreas()
    {
        // These are in reference units, whatever size was rendered. Anything new that changes with
        // pressed has to be listed here, or the picture program stops with an error.
        return { muteIn, muteOut };
    }
}
