#include "app/FontScanScope.h"

#include "layout/MeterLayout.h"
#include "platform/SharedLibrary.h"

#include <fontconfig/fontconfig.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
    // Set once, while the program has one thread.
    juce::File chosenLinkFolder;

    // The framework counts a family as sans-serif by these parts of its name.
    bool isSansFamily (const juce::String& family)
    {
        for (const auto* part : { "Sans", "Verdana", "Arial", "Ubuntu" })
            if (family.containsIgnoreCase (part))
                return true;

        return false;
    }

    /** libfontconfig, opened only on the starts that ask it (see buildFontList): on the others
        neither it nor the XML parser it brings are loaded. */
    struct FontconfigLibrary
    {
        #define KESTROLA_LIBFONTCONFIG_FUNCTIONS(X) \
            X (FcFini) \
            X (FcFontList) \
            X (FcFontSetDestroy) \
            X (FcObjectSetBuild) \
            X (FcObjectSetDestroy) \
            X (FcPatternCreate) \
            X (FcPatternDestroy) \
            X (FcPatternGetString)

        KESTROLA_SHARED_LIBRARY_FUNCTIONS (KESTROLA_LIBFONTCONFIG_FUNCTIONS)

        static const FontconfigLibrary* get()  { return SharedLibrary<FontconfigLibrary>::open ("libfontconfig.so.1"); }
    };

    #undef KESTROLA_LIBFONTCONFIG_FUNCTIONS

    struct PatternDeleter { void operator() (FcPattern* p) const { FontconfigLibrary::get()->FcPatternDestroy (p); } };
    struct ObjectSetDeleter { void operator() (FcObjectSet* s) const { FontconfigLibrary::get()->FcObjectSetDestroy (s); } };
    struct FontSetDeleter { void operator() (FcFontSet* s) const { FontconfigLibrary::get()->FcFontSetDestroy (s); } };

    juce::String textOf (const FcChar8* text)
    {
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (text));
    }

    std::vector<FontScanScope::FontFile> readFontList (const FontconfigLibrary& fc)
    {
        std::vector<FontScanScope::FontFile> files;
        std::unique_ptr<FcPattern, PatternDeleter> pattern (fc.FcPatternCreate());
        std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects (fc.FcObjectSetBuild (FC_FAMILY, FC_STYLE, FC_FILE, nullptr));

        if (pattern == nullptr || objects == nullptr)
            return files;

        std::unique_ptr<FcFontSet, FontSetDeleter> fonts (fc.FcFontList (nullptr, pattern.get(), objects.get()));

        for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i)
        {
            FcChar8* path = nullptr;

            if (fc.FcPatternGetString (fonts->fonts[i], FC_FILE, 0, &path) != FcResultMatch
                || ! juce::File::isAbsolutePath (textOf (path)))
                continue;

            FontScanScope::FontFile font { juce::File (textOf (path)), {}, {} };

            // The file types the framework scans.
            if (! font.file.hasFileExtension ("ttf;pfb;pcf;otf"))
                continue;

            FcChar8* family = nullptr;

            for (int n = 0; fc.FcPatternGetString (fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n)
                font.families.add (textOf (family));

            FcChar8* style = nullptr;

            for (int n = 0; fc.FcPatternGetString (fonts->fonts[i], FC_STYLE, n, &style) == FcResultMatch; ++n)
                font.styles.add (textOf (style));

            files.push_back (std::move (font));
        }

        return files;
    }
}

std::optional<std::vector<FontScanScope::FontFile>> FontScanScope::listFontFiles()
{
    const auto* fc = FontconfigLibrary::get();

    if (fc == nullptr)
        return std::nullopt;

    auto files = readFontList (*fc);

    // Nothing else in the program asks fontconfig: its configuration and caches need not stay,
    // and the next call reads the configuration afresh.
    fc->FcFini();
    return files;
}

juce::String FontScanScope::defaultSansFamily (const std::vector<FontFile>& installed)
{
    // The framework's order of preference for its default face.
    for (const auto* choice : { "Verdana", "Bitstream Vera Sans", "Luxi Sans", "Liberation Sans", "DejaVu Sans", "Sans" })
        for (const auto& font : installed)
            for (const auto& family : font.families)
                if (isSansFamily (family) && family.equalsIgnoreCase (choice))
                    return choice;

    return {};
}

juce::Array<juce::File> FontScanScope::filesOf (const std::vector<FontFile>& installed, const juce::StringArray& families)
{
    juce::Array<juce::File> files;

    for (const auto& font : installed)
        if (families.isEmpty() || std::any_of (families.begin(), families.end(), [&] (const auto& family)
                                               { return font.families.contains (family, true); }))
            files.addIfNotAlreadyThere (font.file);

    return files;
}

juce::Array<juce::File> FontScanScope::filesInUse (const std::vector<FontFile>& installed)
{
    const auto defaultFamily = defaultSansFamily (installed);

    // Without a face the framework would choose by name, it chooses from everything.
    if (defaultFamily.isEmpty())
        return filesOf (installed, {});

    juce::Array<juce::File> files;

    for (const auto& family : { defaultFamily, juce::String (MeterLayout::scaleFontFamily) })
    {
        // The panel draws plain text, which the framework takes from the family's regular face,
        // else its first in the framework's order; a bold face is asked for by name.
        std::vector<FontFile> ofFamily, upright;

        for (const auto& font : installed)
            if (font.families.contains (family, true))
                ofFamily.push_back (font);

        for (const auto& font : ofFamily)
            for (const auto* style : { "Regular", "Roman", "Book", "Bold" })
                if (font.styles.contains (style, true))
                {
                    upright.push_back (font);
                    break;
                }

        for (const auto& file : filesOf (upright.empty() ? ofFamily : upright, {}))
            files.addIfNotAlreadyThere (file);
    }

    return files;
}

bool FontScanScope::linksAreCurrent (const juce::File& stamp, const juce::Array<juce::File>& fontconfigCaches)
{
    if (! stamp.existsAsFile())
        return false;

    const auto made = stamp.getLastModificationTime();

    return std::none_of (fontconfigCaches.begin(), fontconfigCaches.end(), [&] (const juce::File& cache)
    {
        return cache.exists() && cache.getLastModificationTime() >= made;
    });
}

bool FontScanScope::linkInto (const juce::File& folder, const juce::Array<juce::File>& files)
{
    if (! folder.createDirectory())
        return false;

    juce::Array<juce::File> links;
    bool allLinked = true;

    for (const auto& file : files)
    {
        const auto link = folder.getChildFile (file.getFullPathName().trimCharactersAtStart ("/"));
        links.add (link);

        if (link.isSymbolicLink() && link.getLinkedTarget() == file)
            continue;

        // Made aside and renamed into place, so that a scan running meanwhile sees either link.
        const auto fresh = link.getSiblingFile (link.getFileName() + ".new");
        fresh.deleteFile();

        allLinked = link.getParentDirectory().createDirectory()
                    && file.createSymbolicLink (fresh, true)
                    && std::rename (fresh.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0
                    && allLinked;
    }

    // Links to files no longer wanted would keep their faces in the list.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        if (! links.contains (entry.getFile()))
            entry.getFile().deleteFile();

    return allLinked;
}

juce::File FontScanScope::pointFrameworkAtLinks (const juce::File& runtimeFolder)
{
    chosenLinkFolder = juce::File();

    if (std::getenv ("JUCE_FONT_PATH") != nullptr || runtimeFolder == juce::File())
        return {};

    chosenLinkFolder = runtimeFolder.getChildFile ("kestrola-fonts");
    ::setenv ("JUCE_FONT_PATH", chosenLinkFolder.getFullPathName().toRawUTF8(), 1);
    return chosenLinkFolder;
}

juce::File FontScanScope::linkFolder()
{
    return chosenLinkFolder;
}

void FontScanScope::buildFontList()
{
    const auto folder = linkFolder();

    if (folder == juce::File())
    {
        juce::Font::findAllTypefaceNames();
        return;
    }

    // fontconfig is asked once a session, and again when its caches have changed since.
    const auto stamp = folder.getChildFile (".linked");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto cacheHome = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName());

    if (linksAreCurrent (stamp, { juce::File ("/var/cache/fontconfig"), juce::File (cacheHome).getChildFile ("fontconfig") }))
    {
        juce::Font::findAllTypefaceNames();
        return;
    }

    const auto installed = listFontFiles();

    // Without fontconfig, the folders it names on a system as installed.
    if (! installed.has_value())
    {
        for (const auto& path : { juce::String ("/usr/share/fonts"), juce::String ("/usr/local/share/fonts"),
                                  home.getChildFile (".fonts").getFullPathName(),
                                  juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName()))
                                      .getChildFile ("fonts").getFullPathName() })
            if (juce::File (path).isDirectory())
                juce::Typeface::scanFolderForFonts (juce::File (path));

        return;
    }

    const auto files = filesInUse (*installed);

    if (linkInto (folder, files))
    {
        stamp.replaceWithText ({});
        juce::Font::findAllTypefaceNames();
        return;
    }

    // Whatever could be linked is in the list already; the rest comes from where it lies.
    juce::StringArray folders;

    for (const auto& file : files)
        folders.addIfNotAlreadyThere (file.getParentDirectory().getFullPathName());

    for (const auto& path : folders)
        juce::Typeface::scanFolderForFonts (juce::File (path));
}
