#pragma once

#include <juce_core/juce_core.h>

/** One fact of the troubleshooting report: what the system shows of the microphone or of a
    service around it, whether that is as the panel needs it, and what the user can do where it
    is not (empty where there is nothing to do). */
struct TroubleshootingLine
{
    bool ok = false;
    juce::String fact;
    juce::String remedy;

    bool operator== (const TroubleshootingLine& other) const
    {
        return ok == other.ok && fact == other.fact && remedy == other.remedy;
    }

    bool operator!= (const TroubleshootingLine& other) const   { return ! operator== (other); }
};
