#pragma once

#include "device/UsbControlChannel.h"
#include "platform/TroubleshootingLine.h"

#include <vector>

/** The troubleshooting report as plain text, for the user to read or paste into a bug report:
    one line a fact, "✓ " before one that is as the panel needs it and "✗ " before one that is
    not, the remedy after " — " where there is one. */
namespace TroubleshootingReport
{
    /** What the installed backend sees now (see PlatformBackend::troubleshootingLines), and
        the USB channel of the monitoring level when a request of it failed (usbChannelFailure).
        Call on the message thread, or before the message loop runs. */
    juce::String text();

    /** The line of a failed USB channel: that it failed, when, and what brings it back. */
    TroubleshootingLine usbChannelFailureLine (const UsbChannelFailure&);

    /** The report as the Troubleshooting window shows and copies it: the program's name and
        version on the first line, for a bug report, then text(). */
    juce::String withVersion();

    /** These lines as the report writes them. */
    juce::String textOf (const std::vector<TroubleshootingLine>& lines);
}
