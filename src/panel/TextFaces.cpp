#include "panel/TextFaces.h"

#include "controls/StereoLevelMeter.h"
#include "panel/MainComponent.h"

juce::Array<juce::Typeface::Ptr> loadTextFaces()
{
    // The readouts show levels in dB, the monitoring level in per cent, or "OFF".
    const auto written = MainComponent::menuBarNames().joinIntoString ({}) + "0123456789.-+ dB%OF";

    const std::pair<juce::Font, juce::String> texts[] = {
        { juce::Font(), written },
        { StereoLevelMeter::scaleFont(), "0123456789" },
    };

    juce::Array<juce::Typeface::Ptr> faces;

    // The glyphs are the face's, whatever the size the text is drawn at.
    for (const auto& [font, text] : texts)
    {
        font.getStringWidthFloat (text);
        faces.add (font.getTypefacePtr());
    }

    return faces;
}
