/*
 * Turns a microphone's status into a headline with an optional remedy, and paints the two on a
 * rounded plate over the picture. The status picks the text, and a ready microphone yields none,
 * so callers must check the optional. Drawing measures the text with the same fonts it then
 * letters with, which is what makes the plate fit. All its sizes are in the picture's reference
 * units, and one transform carries them to the window.
 */
#include "panel/StatusLine.h"

#include "controls/FaceplateStyle.h"
#include "layout/PanelLayout.h"

namespace
{
    // Literals holding bytes above 127, such as the escaped dash and arrow, must come through
    // here: juce::String's plain constructor expects ASCII.
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    // These are in reference units, so they scale with the picture.
    constexpr float sidePadding = 14.0f;
    constexpr float lineHeight = 17.0f;
    constexpr float verticalPadding = 9.0f;
}

std::optional<StatusLine> StatusLine::forStatus (MicrophoneStatus status)
{
    switch (status)
    {
        case MicrophoneStatus::notConnected:
            return StatusLine { "NO KESTROLA CONNECTED", "Plug the microphone in" };

        case MicrophoneStatus::noAccess:
            return StatusLine { utf8 ("KESTROLA FOUND \xe2\x80\x94 NO ACCESS TO ITS CONTROLS"),
                                "Install the package's udev rule, then plug it in again" };

        case MicrophoneStatus::waitingForSoundCard:
            return StatusLine { utf8 ("KESTROLA FOUND \xe2\x80\x94 WAITING FOR ITS SOUND CARD"), {} };

        case MicrophoneStatus::controlsNotMatched:
            return StatusLine { utf8 ("KESTROLA FOUND \xe2\x80\x94 ITS CONTROLS COULD NOT BE MATCHED"),
                                utf8 ("Help \xe2\x96\xb8 Troubleshooting") };

        case MicrophoneStatus::chosenNotConnected:
            return StatusLine { "THE CHOSEN KESTROLA IS NOT CONNECTED",
                                utf8 ("Plug it in again, or choose another in Config \xe2\x96\xb8 Microphone") };

        case MicrophoneStatus::ready:
            break;
    }

    return std::nullopt;
}

std::vector<StatusLine> StatusLine::all()
{
    std::vector<StatusLine> lines;

    for (const auto status : { MicrophoneStatus::notConnected, MicrophoneStatus::noAccess,
                               MicrophoneStatus::waitingForSoundCard, MicrophoneStatus::controlsNotMatched })
        lines.push_back (*forStatus (status));

    return lines;
}

// The state as the sections' titles are set, the remedy in the regular weight below it.
juce::Font StatusLine::stateFont()    { return FaceplateStyle::captionFont (10.5f, true, 0.2f); }
juce::Font StatusLine::remedyFont()   { return FaceplateStyle::captionFont (10.5f, false, 0.02f); }

void StatusLine::draw (juce::Graphics& g, juce::Rectangle<int> pictureArea) const
{
    const auto controls = PanelLayout::controlsArea().toFloat();

    // Drawn at the reference size, as the picture is, and scaled with it: the line keeps its
    // place on the faceplate at every window size, and its outlines are filled at the screen's pixels.
    const juce::Graphics::ScopedSaveState saved (g);
    // Scaling comes first, then the move, so the offset itself is not scaled: at twice the
    // reference size, x = 10 lands 20 to the right of pictureArea's left edge.
    g.addTransform (juce::AffineTransform::scale ((float) pictureArea.getWidth() / (float) PanelLayout::referenceWidth,
                                                  (float) pictureArea.getHeight() / (float) PanelLayout::referenceHeight)
                        .translated (pictureArea.getPosition().toFloat()));

    const auto widest = juce::jmax (FaceplateStyle::letteringWidth (state, stateFont()),
                                    FaceplateStyle::letteringWidth (remedy, remedyFont()));
    const auto lines = remedy.isEmpty() ? 1 : 2;
    // One line makes a plate 17 + 2 * 9 = 35 high, two lines make one of 52.
    const auto plate = juce::Rectangle<float> (widest + 2.0f * sidePadding,
                                               (float) lines * lineHeight + 2.0f * verticalPadding)
                           .withCentre (controls.getCentre());

    g.setColour (FaceplateStyle::Colour::readout.withAlpha (0.94f));
    g.fillRoundedRectangle (plate, 5.0f);
    g.setColour (FaceplateStyle::Colour::engraveLight);
    // A stroke lies half on each side of its path, so half a unit inwards keeps the 1-unit outline
    // within the plate.
    g.drawRoundedRectangle (plate.reduced (0.5f), 5.0f, 1.0f);

    // The first line's centre is 9 + 8.5 = 17.5 below the plate's top. That is the middle of a
    // one-line plate; with two lines the second centre, at 34.5, is likewise 17.5 above the
    // bottom.
    const auto firstCentre = plate.getY() + verticalPadding + lineHeight * 0.5f;

    g.setColour (FaceplateStyle::Colour::lettering);
    FaceplateStyle::drawLettering (g, state, stateFont(), plate.getCentreX(), firstCentre, juce::Justification::horizontallyCentred);

    if (remedy.isNotEmpty())
        FaceplateStyle::drawLettering (g, remedy, remedyFont(), plate.getCentreX(), firstCentre + lineHeight, juce::Justification::horizontallyCentred);
}
