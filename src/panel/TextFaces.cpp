#include "panel/TextFaces.h"

#include "controls/StereoLevelMeter.h"
#include "panel/MainComponent.h"
#include "panel/StatusLine.h"

std::vector<StartText> findStartText()
{
    // The readouts show levels in dB, the monitoring level in per cent, or "OFF".
    const auto written = MainComponent::menuBarNames().joinIntoString ({}) + "0123456789.-+ dB%OF";

    // Found now, the face the framework falls back on is in the cache when a glyph is missing.
    juce::Font (juce::Font::getFallbackFontName(), juce::Font::getFallbackFontStyle(), 10.0f).getTypefacePtr();

    // A panel started without its microphone writes its status at the first paint.
    juce::String states, remedies;

    for (const auto& line : StatusLine::all())
    {
        states << line.state;
        remedies << line.remedy;
    }

    // The glyphs are the face's, whatever the size the text is drawn at.
    return { { juce::Font().getTypefacePtr(), written },
             { StereoLevelMeter::scaleFont().getTypefacePtr(), "0123456789" },
             { StatusLine::stateFont().getTypefacePtr(), states },
             { StatusLine::remedyFont().getTypefacePtr(), remedies } };
}

void loadStartGlyphs (const std::vector<StartText>& texts)
{
    // A font always has a face: the framework makes an empty one for a family it cannot find.
    for (const auto& [face, text] : texts)
        face->getStringWidth (text);
}
