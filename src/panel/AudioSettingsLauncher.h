#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Opens the desktop's sound settings: the first of a fixed list of programs that is installed
    is started directly (never through a shell), detached from the panel, with its standard
    input, output and error on /dev/null. */
namespace AudioSettingsLauncher
{
    /** Each entry is a program name, looked up on PATH, followed by its fixed arguments. */
    using Candidates = std::vector<juce::StringArray>;

    /** pavucontrol, GNOME's and KDE's sound settings, in that order. */
    const Candidates& desktopSoundSettings();

    /** Starts the first candidate found on PATH; says whether one was started. */
    bool startFirstAvailable (const Candidates& candidates);
}
