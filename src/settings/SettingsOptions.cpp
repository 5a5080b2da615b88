#include "settings/SettingsOptions.h"

juce::File userApplicationDataDirectory()
{
    // The framework reads only user-dirs.dirs; desktop users also expect $XDG_CONFIG_HOME to count.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    if (juce::File::isAbsolutePath (configHome))
        return juce::File (configHome);

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::PropertiesFile::Options makeSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Kestrola";
    options.filenameSuffix = ".settings";
    options.folderName = userApplicationDataDirectory().getChildFile ("Kestrola").getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

void setAsideUnusableSettingsFile (const juce::PropertiesFile::Options& options)
{
    static constexpr juce::int64 largestUsableSize = 64 * 1024;

    const auto file = options.getDefaultFile();

    if (! file.exists())
        return;

    auto usable = file.existsAsFile() && file.getSize() <= largestUsableSize;

    if (usable)
    {
        const auto text = file.loadFileAsString().trimStart();
        usable = text.startsWithChar ('<');
    }

    if (! usable)
        file.moveFileTo (file.withFileExtension (".unusable"));
}
