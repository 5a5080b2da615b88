/*
 * Joins the backend's lines and, last, a failed USB request into one list and formats it as text;
 * nothing is cached, so each call reports the state of that moment.
 */
#include "device/TroubleshootingReport.h"

#include <BuildConstants.h>

#include "platform/Platform.h"

juce::String TroubleshootingReport::text()
{
    auto lines = Platform::troubleshootingLines();

    // Empty again once a device is taken or the channel is closed, so the line then drops out by
    // itself.
    if (const auto failure = usbChannelFailure())
        lines.push_back (usbChannelFailureLine (*failure));

    return textOf (lines);
}

TroubleshootingLine TroubleshootingReport::usbChannelFailureLine (const UsbChannelFailure& failure)
{
    // The unsigned status widens without sign extension, so it never exceeds eight digits: 0x2c7
    // prints as 000002c7.
    return { false,
             "USB channel of the monitoring level: a request failed at " + failure.when.formatted ("%Y-%m-%d %H:%M:%S")
                 + " (status " + juce::String::toHexString ((juce::int64) failure.status).paddedLeft ('0', 8)
                 + "); since then the panel sends the microphone no level and the knob's may not be its own",
             "Unplug the microphone and plug it in again: the panel then sends it the knob's level" };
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
        // JUCE expects ASCII in plain char literals, so the marks' UTF-8 bytes go through
        // fromUTF8.
        text << juce::String::fromUTF8 (line.ok ? "\xe2\x9c\x93 " : "\xe2\x9c\x97 ") << line.fact;

        if (line.remedy.isNotEmpty())
            text << juce::String::fromUTF8 (" \xe2\x80\x94 ") << line.remedy;

        text << "\n";
    }

    return text;
}
