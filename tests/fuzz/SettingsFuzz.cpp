// The settings file as the program finds it at start: any bytes, as a damaged disk, another
// program or the user may leave them. What the program reads must be saved so that it reads back.

#include "settings/SettingsOptions.h"

#include <cstdlib>

namespace
{
    juce::StringPairArray entriesOf (juce::PropertiesFile& settings)
    {
        return settings.getAllProperties();
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    ::setenv ("XDG_CONFIG_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = makeSettingsOptions().getDefaultFile();
    file.getParentDirectory().deleteRecursively();
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);

    juce::StringPairArray kept;
    {
        juce::ApplicationProperties properties;
        auto* settings = openUserSettings (properties);

        if (settings == nullptr)
            std::abort();

        // As at every close: the window's place is stored, and the file written with the rest.
        settings->setValue (windowPositionKey, "10 20 370 421");
        kept = entriesOf (*settings);
    }

    juce::ApplicationProperties properties;
    auto* reread = openUserSettings (properties);

    if (reread == nullptr || entriesOf (*reread) != kept)
        std::abort();

    return 0;
}
