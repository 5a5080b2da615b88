#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** Keeps the framework's font scan to the files of the families the panel draws with.

    The framework builds its list of fonts by opening every font file below the folders the
    system names, the first time any text is drawn; on a desktop with many fonts installed that
    is most of the panel's start. It scans only the folders in $JUCE_FONT_PATH when that is set,
    so the panel points it at a folder of its own in the user's runtime folder, holding links to
    the files of its default face and of the meters' face, as fontconfig knows them. Each link
    sits at its file's own path below that folder, so the framework orders equal faces as it
    would have, and the default face is the one it would pick from the whole list: the panel
    looks the same either way.

    Asking fontconfig takes a while too, so the folder is named first, while the program has one
    thread, and filled by the thread that builds the font list, beside the rest of the start. */
namespace FontScanScope
{
    /** A font file the framework would scan, with every family and style name fontconfig gives
        it. */
    struct FontFile
    {
        juce::File file;
        juce::StringArray families;
        juce::StringArray styles;
    };

    /** The font files fontconfig knows, of the types the framework reads; nothing when
        fontconfig is not installed. */
    std::optional<std::vector<FontFile>> listFontFiles();

    /** The family the framework takes for its default sans-serif face when these files are
        installed; empty when it would have to guess from the names. */
    juce::String defaultSansFamily (const std::vector<FontFile>& installed);

    /** The files holding any of the families, or every file when no family is named. */
    juce::Array<juce::File> filesOf (const std::vector<FontFile>& installed, const juce::StringArray& families);

    /** The files of the default face's family and of the meters' face, or every file when the
        default face is not known. Of each family, only its regular and bold faces, unless it
        has neither. */
    juce::Array<juce::File> filesInUse (const std::vector<FontFile>& installed);

    /** Makes folder hold a link to each of files that is a regular file, at that file's own
        path below it, and removes every other link below it. Nothing is made, followed or
        removed through a link on the way, and nothing but links is ever removed. False if a
        link cannot be made, or the folder holds anything but folders, links and the stamp.
        Links already in place are kept. */
    bool linkInto (const juce::File& folder, const juce::Array<juce::File>& files);

    /** Whether links made when stamp was last written still stand for what fontconfig knows:
        they do until any of fontconfig's cache folders has changed since. */
    bool linksAreCurrent (const juce::File& stamp, const juce::Array<juce::File>& fontconfigCaches);

    /** Points the framework at a folder of links in runtimeFolder, and returns it, unless
        $JUCE_FONT_PATH is set already, there is no runtime folder, or the folder there is not
        the user's or holds anything but folders, links and the stamp. Call before any thread
        starts: it changes the environment. */
    juce::File pointFrameworkAtLinks (const juce::File& runtimeFolder);

    /** The folder pointFrameworkAtLinks pointed the framework at, or none. */
    juce::File linkFolder();

    /** What the framework's font list is built from: the folders it scans by itself (the link
        folder, when there is one), and these folders besides. */
    struct ScanPlan
    {
        juce::StringArray alsoScan;
    };

    /** Fills the link folder with links to the files in use, unless they are current, and says
        what to scan: where a link cannot be made, also the folders of those files, and without
        fontconfig, the folders it names by default. With no link folder, nothing besides what
        the framework scans by itself. Touches nothing of the framework's: a start that gives up
        waiting for it can still build the font list without it. */
    ScanPlan prepareFontList();

    /** Has the framework build its font list as planned. */
    void scanFontList (const ScanPlan& plan);

    /** Has the framework build its font list from the folders fontconfig names by default, as
        for a start that could not prepare its links in time. */
    void scanAsTheFrameworkWould();

    /** prepareFontList, then scanFontList. */
    void buildFontList();
}
