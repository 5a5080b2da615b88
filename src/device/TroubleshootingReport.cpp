#include "device/TroubleshootingReport.h"

#include <BuildConstants.h>

#include "platform/Platform.h"

juce::String TroubleshootingReport::text()
{
    return textOf (Platform::troubleshootingLines());
}

juce::String TroubleshootingReport::withVersion()
{
    return juce::String (BuildConstants::productName) + " " + BuildConstants::applicationVersion + "\n" + text();
}

juce::String TroubleshootingReport::textOf (const std::vector<TroubleshootingLine>& lines)
{
    juce::String text;

    for (const auto& line : lines)
    {
        text << juce::String::fromUTF8 (line.ok ? "\xe2\x9c\x93 " : "\xe2\x9c\x97 ") << line.fact;

        if (line.remedy.isNotEmpty())
            text << juce::String::fromUTF8 (" \xe2\x80\x94 ") << line.remedy;

        text << "\n";
    }

    return text;
}
