#include "app/FontScanScope.h"

#include "layout/MeterLayout.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <memory>

namespace
{
    // The framework counts a family as sans-serif by these parts of its name.
    bool isSansFamily (const juce::String& family)
    {
        for (const auto* part : { "Sans", "Verdana", "Arial", "Ubuntu" })
            if (family.containsIgnoreCase (part))
                return true;

        return false;
    }

    struct PatternDeleter { void operator() (FcPattern* p) const { FcPatternDestroy (p); } };
    struct ObjectSetDeleter { void operator() (FcObjectSet* s) const { FcObjectSetDestroy (s); } };
    struct FontSetDeleter { void operator() (FcFontSet* s) const { FcFontSetDestroy (s); } };

    juce::String textOf (const FcChar8* text)
    {
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (text));
    }

    std::vector<FontScanScope::FontFile> readFontList()
    {
        std::vector<FontScanScope::FontFile> files;
        std::unique_ptr<FcPattern, PatternDeleter> pattern (FcPatternCreate());
        std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects (FcObjectSetBuild (FC_FAMILY, FC_FILE, nullptr));

        if (pattern == nullptr || objects == nullptr)
            return files;

        std::unique_ptr<FcFontSet, FontSetDeleter> fonts (FcFontList (nullptr, pattern.get(), objects.get()));

        for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i)
        {
            FcChar8* path = nullptr;

            if (FcPatternGetString (fonts->fonts[i], FC_FILE, 0, &path) != FcResultMatch
                || ! juce::File::isAbsolutePath (textOf (path)))
                continue;

            FontScanScope::FontFile font { juce::File (textOf (path)), {} };

            // The file types the framework scans.
            if (! font.file.hasFileExtension ("ttf;pfb;pcf;otf"))
                continue;

            FcChar8* family = nullptr;

            for (int n = 0; FcPatternGetString (fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n)
                font.families.add (textOf (family));

            files.push_back (std::move (font));
        }

        return files;
    }
}

std::vector<FontScanScope::FontFile> FontScanScope::listFontFiles()
{
    auto files = readFontList();

    // Nothing else in the program asks fontconfig: its configuration and caches need not stay,
    // and the next call reads the configuration afresh.
    FcFini();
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

juce::StringArray FontScanScope::foldersHolding (const std::vector<FontFile>& installed, const juce::StringArray& families)
{
    juce::StringArray folders;

    for (const auto& font : installed)
        for (const auto& family : families)
            if (font.families.contains (family, true))
                folders.addIfNotAlreadyThere (font.file.getParentDirectory().getFullPathName());

    return folders;
}

void FontScanScope::narrowToFamiliesInUse()
{
    if (std::getenv ("JUCE_FONT_PATH") != nullptr)
        return;

    const auto installed = listFontFiles();
    const auto defaultFamily = defaultSansFamily (installed);

    if (defaultFamily.isEmpty())
        return;

    const auto folders = foldersHolding (installed, { defaultFamily, MeterLayout::scaleFontFamily });

    if (! folders.isEmpty())
        ::setenv ("JUCE_FONT_PATH", folders.joinIntoString (";").toRawUTF8(), 1);
}
