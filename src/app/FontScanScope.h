#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Keeps the framework's font scan to the folders of the families the panel draws with.

    The framework builds its list of fonts by opening every font file of every folder the system
    names, the first time any text is drawn; on a desktop with many fonts installed that is most of
    the panel's start. It scans only the folders in $JUCE_FONT_PATH when that is set, so the panel
    sets it, before anything draws, to the folders holding its default face and the meters' face,
    as fontconfig knows them from its cache. The default face is the one the framework would pick
    from the whole list, so the panel looks the same either way. */
namespace FontScanScope
{
    /** A font file the framework would scan, with every family name fontconfig gives it. */
    struct FontFile
    {
        juce::File file;
        juce::StringArray families;
    };

    /** The font files fontconfig knows, of the types the framework reads. */
    std::vector<FontFile> listFontFiles();

    /** The family the framework takes for its default sans-serif face when these files are
        installed; empty when it would have to guess from the names, and the scan is left whole. */
    juce::String defaultSansFamily (const std::vector<FontFile>& installed);

    /** The folders holding a file of any of the families. */
    juce::StringArray foldersHolding (const std::vector<FontFile>& installed, const juce::StringArray& families);

    /** Sets $JUCE_FONT_PATH as above, unless the user has set it or no default face is known.
        Call before any thread starts: it changes the environment. */
    void narrowToFamiliesInUse();
}
