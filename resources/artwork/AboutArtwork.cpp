/*
 * Draws the About window's background and both looks of its close button with the helpers in
 * Faceplate. Positions come from PanelLayout in unscaled window units; each picture that is drawn
 * gets an image scale times as large and one scaling transform, so the helpers below never deal
 * with scale. The background is painted from back to front: plate, frame, divider, two columns,
 * unlit button. The normal button is cut out of such a background, while the lit one is drawn
 * alone.
 */
#include "AboutArtwork.h"

#include "Faceplate.h"

#include "layout/PanelLayout.h"

namespace AboutArtwork
{
    namespace
    {
        const juce::Rectangle<int> closeArea { PanelLayout::aboutCloseX, PanelLayout::aboutCloseY,
                                               PanelLayout::aboutCloseWidth, PanelLayout::aboutCloseHeight };
        const juce::Rectangle<int> linkArea { PanelLayout::aboutLinkX, PanelLayout::aboutLinkY,
                                              PanelLayout::aboutLinkWidth, PanelLayout::aboutLinkHeight };
        constexpr auto columnX = PanelLayout::aboutTitleX;
        // The accent rule in the left column stops another 22 short of this divider, so moving the
        // title column moves the divider and the end of that rule with it.
        constexpr auto dividerX = columnX - 22;

        void drawCloseButton (juce::Graphics& g, juce::Rectangle<float> area, bool lit)
        {
            constexpr auto corner = 3.5f;

            g.setColour (Faceplate::Colour::engraveDark);
            g.fillRoundedRectangle (area, corner);

            // The face lies one unit inside the dark shape, which stays visible as a rim. Its
            // corner radius also drops by one, from 3.5 to 2.5, so the rim keeps its width around
            // the curves.
            const auto face = area.reduced (1.0f);
            g.setGradientFill ({ lit ? juce::Colour (0xff4a4238) : juce::Colour (0xff383b41), 0.0f, face.getY(),
                                 lit ? juce::Colour (0xff2f2a25) : juce::Colour (0xff24262a), 0.0f, face.getBottom(), false });
            g.fillRoundedRectangle (face, corner - 1.0f);

            g.setColour (juce::Colours::white.withAlpha (lit ? 0.16f : 0.1f));
            // The light edge leaves out the rounded corners: a button 48 wide has a face of 46, so
            // the line is 46 - 7 = 39 long.
            g.fillRect (face.getX() + corner, face.getY(), face.getWidth() - 2.0f * corner, 1.0f);

            g.setColour (lit ? Faceplate::Colour::accent.brighter (0.3f) : Faceplate::Colour::lettering);
            Faceplate::drawLettering (g, "CLOSE", Faceplate::captionFont (8.0f, true, 0.2f),
                                      area.getCentreX(), area.getCentreY(), juce::Justification::horizontallyCentred);
        }

        void drawLeftColumn (juce::Graphics& g)
        {
            const auto x = (float) linkArea.getX();
            Faceplate::drawProductLogo (g, x, 74.0f, 44.0f);
            Faceplate::drawAccentRule (g, linkArea.getX(), dividerX - 22, 88);

            g.setColour (Faceplate::Colour::letteringDim);
            Faceplate::drawLettering (g, "STEREO USB MICROPHONE", Faceplate::captionFont (8.5f, true, 0.2f),
                                      x, 106.0f, juce::Justification::left);

            // The link button over this text draws nothing, so the picture shows what it is.
            const auto linkFont = Faceplate::captionFont (11.0f, false, 0.02f);
            const auto linkText = juce::String ("kestrola product page");
            g.setColour (Faceplate::Colour::accent);
            Faceplate::drawLettering (g, linkText, linkFont, x, (float) linkArea.getCentreY() - 1.0f, juce::Justification::left);
            // The underline sets no colour of its own, so drawLettering must leave the accent
            // colour in place. The text width is rounded up to end the line on a whole unit.
            g.fillRect (juce::Rectangle<float> (x, (float) linkArea.getBottom() - 3.0f,
                                                std::ceil (Faceplate::letteringWidth (linkText, linkFont)), 1.0f));
        }

        void drawRightColumn (juce::Graphics& g)
        {
            // The maker's mark, left-aligned with the title the window writes below.
            constexpr auto markScale = 1.3f;
            // The mark is placed by its centre, so half its width, taken at the same scale, is
            // added to columnX.
            Faceplate::drawMakerMark (g, { (float) columnX + Faceplate::makerMarkWidth (markScale) * 0.5f, 62.0f }, markScale);

            g.setColour (Faceplate::Colour::lettering);
            Faceplate::drawLettering (g, "DESKTOP CONTROL PANEL", Faceplate::captionFont (8.5f, true, 0.2f),
                                      (float) columnX, 104.0f, juce::Justification::left);
            g.setColour (Faceplate::Colour::letteringDim);
            Faceplate::drawLettering (g, "Gain, level, monitoring and mute", Faceplate::captionFont (10.0f, false, 0.01f),
                                      (float) columnX, 124.0f, juce::Justification::left);
            Faceplate::drawLettering (g, "for the Kestrola microphone", Faceplate::captionFont (10.0f, false, 0.01f),
                                      (float) columnX, 139.0f, juce::Justification::left);

            Faceplate::drawEngravedRule (g, columnX, columnX + PanelLayout::aboutTitleWidth, PanelLayout::aboutTitleY - 9);
        }
    }

    juce::Image renderBackground (int scale)
    {
        juce::Image image (juce::Image::ARGB, PanelLayout::aboutWidth * scale, PanelLayout::aboutHeight * scale, true);
        juce::Graphics g (image);
        Faceplate::scaleTo (g, scale);

        const auto whole = juce::Rectangle<int> (PanelLayout::aboutWidth, PanelLayout::aboutHeight);
        Faceplate::drawPlate (g, whole, 0x2b1du);
        Faceplate::drawEngravedFrame (g, whole.reduced (6), 7.0f);

        g.setColour (Faceplate::Colour::engraveDark);
        // Equal gaps of 34 at top and bottom: with a height of 212 the line runs from 34 to 178.
        g.fillRect (dividerX, 34, 1, whole.getHeight() - 68);
        g.setColour (Faceplate::Colour::engraveLight.withAlpha (0.5f));
        g.fillRect (dividerX + 1, 34, 1, whole.getHeight() - 68);

        drawLeftColumn (g);
        drawRightColumn (g);
        drawCloseButton (g, closeArea.toFloat(), false);

        return image;
    }

    juce::Image renderCloseButton (int scale)
    {
        // The clipped image shares its pixels with the whole background; the copy lets that larger
        // image be freed. At scale 2 the cut is 96 x 34.
        return renderBackground (scale).getClippedImage (closeArea * scale).createCopy();
    }

    juce::Image renderCloseButtonHighlighted (int scale)
    {
        // The image starts out transparent and gets no plate, so the area outside the rounded
        // corners keeps its alpha.
        juce::Image image (juce::Image::ARGB, closeArea.getWidth() * scale, closeArea.getHeight() * scale, true);
        juce::Graphics g (image);
        Faceplate::scaleTo (g, scale);
        drawCloseButton (g, closeArea.withZeroOrigin().toFloat(), true);
        return image;
    }
}
