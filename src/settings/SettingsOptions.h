#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The user application data directory: $XDG_CONFIG_HOME when it is an absolute path, else the
    framework's (~/.config unless user-dirs.dirs says otherwise). */
juce::File userApplicationDataDirectory();

/** Storage options of the per-user settings file: "Kestrola.settings" in the folder "Kestrola"
    of the user application data directory ($XDG_CONFIG_HOME, else ~/.config, on Linux). */
juce::PropertiesFile::Options makeSettingsOptions();

/** The settings key that holds the main window's state text. */
inline constexpr const char* windowPositionKey = "WindowPosition";

/** The settings key that holds the identity of the microphone the user chose to show. */
inline constexpr const char* chosenMicrophoneKey = "Microphone";

/** The settings key that holds the name the user gave the microphone with this identity. */
inline juce::String microphoneNameKey (const juce::String& identity)   { return "MicrophoneName " + identity; }

/** The name the user gave the microphone with this identity, trimmed; empty for none (or no settings). */
inline juce::String storedMicrophoneName (const juce::PropertiesFile* settings, const juce::String& identity)
{
    return settings != nullptr ? settings->getValue (microphoneNameKey (identity)).trim() : juce::String();
}

/** Moves a settings file that cannot be ours out of the way (to "<name>.unusable") before the
    framework reads it: anything but a regular file (a FIFO, a device, a link to one), one larger
    than any window state could make, or one that is not an XML document. The program then
    starts as on a first start instead of parsing it. The file is opened without blocking.
    False when such a file is there and cannot be moved (a read-only folder, or the aside name
    taken by a folder): it must then be neither read nor written. */
bool setAsideUnusableSettingsFile (const juce::PropertiesFile::Options& options);

/** Drops the entries whose key or value the settings file's XML cannot carry (control
    characters, or anything that does not read back as it was written), so that the file saved
    next always reads back. Returns the keys dropped. */
juce::StringArray dropEntriesXmlCannotCarry (juce::PropertiesFile& settings);

/** Gives properties the settings options and reads the user settings once, through the checks
    above; the result is the user settings (null if they cannot be opened). Where an unusable
    file cannot be set aside, the settings start empty, are never saved, and stderr says so. */
juce::PropertiesFile* openUserSettings (juce::ApplicationProperties& properties);
