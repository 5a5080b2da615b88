#include "app/FontScanScope.h"

#include "layout/MeterLayout.h"
#include "platform/SharedLibrary.h"

#include <fontconfig/fontconfig.h>
#include <juce_graphics/juce_graphics.h>

#include "platform/FileDescriptor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Set once, while the program has one thread.
    juce::File chosenLinkFolder;

    constexpr const char* stampName = ".linked";

    /** Opens a folder below parent without following a link, making it first when it is missing;
        invalid unless it is the user's own and nobody else may write in it. */
    FileDescriptor openOwnFolderAt (int parent, const char* name)
    {
        ::mkdirat (parent, name, 0700);
        FileDescriptor fd (::openat (parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};

        if (! fd.isValid() || ::fstat (fd.get(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0)
            return {};

        return fd;
    }

    bool isLinkAt (int folder, const char* name)
    {
        struct stat info {};
        return ::fstatat (folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK (info.st_mode);
    }

    std::string linkTargetAt (int folder, const char* name)
    {
        char target[4096];
        const auto size = ::readlinkat (folder, name, target, sizeof (target));
        return size > 0 && (size_t) size < sizeof (target) ? std::string (target, (size_t) size) : std::string();
    }

    /** Walks the folder without following a link, and removes the links below it whose path
        (from the top folder) is not wanted; with no wanted set, removes nothing. True when it
        held nothing but folders, links and the stamp: anything else was not put there by this
        program, is left alone and keeps the folder from being scanned. */
    bool removeLinksNotWanted (int folder, const std::string& relative, const std::set<std::string>* wanted, int depth = 0)
    {
        const int listed = ::dup (folder);
        DIR* dir = listed >= 0 ? ::fdopendir (listed) : nullptr;

        if (dir == nullptr)
        {
            if (listed >= 0)
                ::close (listed);

            return false;
        }

        bool onlyOurs = true;

        while (const auto* entry = ::readdir (dir))
        {
            const std::string name (entry->d_name);

            if (name == "." || name == "..")
                continue;

            const auto path = relative.empty() ? name : relative + "/" + name;
            struct stat info {};

            if (::fstatat (folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            {
                onlyOurs = false;
            }
            else if (S_ISLNK (info.st_mode))
            {
                if (wanted != nullptr && wanted->count (path) == 0)
                    ::unlinkat (folder, name.c_str(), 0);
            }
            else if (S_ISDIR (info.st_mode) && depth < 64)
            {
                const FileDescriptor below (::openat (folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                onlyOurs = below.isValid() && removeLinksNotWanted (below.get(), path, wanted, depth + 1) && onlyOurs;
            }
            else if (! (relative.empty() && name == stampName && S_ISREG (info.st_mode)))
            {
                onlyOurs = false;
            }
        }

        ::closedir (dir);
        return onlyOurs;
    }

    /** Whether a font file is a regular file to read: a FIFO or a device would hold the scan. */
    bool isRegularFile (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }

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
    const auto parent = folder.getParentDirectory();
    const FileDescriptor parentFd (::open (parent.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto top = parentFd.isValid() ? openOwnFolderAt (parentFd.get(), folder.getFileName().toRawUTF8()) : FileDescriptor();

    if (! top.isValid())
        return false;

    std::set<std::string> links;
    bool allLinked = true;

    for (const auto& file : files)
    {
        // Only regular files are handed to the framework, and only by their plain absolute path.
        const auto parts = juce::StringArray::fromTokens (file.getFullPathName(), "/", {});

        if (! isRegularFile (file) || parts.isEmpty() || parts[0].isNotEmpty() || parts.contains (".") || parts.contains (".."))
            continue;

        const auto relative = file.getFullPathName().trimCharactersAtStart ("/").toStdString();
        links.insert (relative);

        // Each folder on the way is opened without following a link, so nothing is made elsewhere.
        FileDescriptor at (::dup (top.get()));

        for (int i = 1; at.isValid() && i < parts.size() - 1; ++i)
            at = parts[i].isEmpty() ? FileDescriptor() : openOwnFolderAt (at.get(), parts[i].toRawUTF8());

        const auto leaf = parts[parts.size() - 1].toStdString();
        const auto target = file.getFullPathName().toStdString();

        if (! at.isValid() || leaf.empty())
        {
            allLinked = false;
            continue;
        }

        if (linkTargetAt (at.get(), leaf.c_str()) == target)
            continue;

        // Made aside and renamed into place, so that a scan running meanwhile sees either link.
        // Only a link is ever replaced: anything else at its name was not made here.
        const auto fresh = leaf + ".new";

        if (isLinkAt (at.get(), fresh.c_str()))
            ::unlinkat (at.get(), fresh.c_str(), 0);

        struct stat info {};
        const bool nameFree = ::fstatat (at.get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK (info.st_mode);

        allLinked = nameFree
                    && ::symlinkat (target.c_str(), at.get(), fresh.c_str()) == 0
                    && ::renameat (at.get(), fresh.c_str(), at.get(), leaf.c_str()) == 0
                    && allLinked;
    }

    // Links to files no longer wanted would keep their faces in the list.
    return removeLinksNotWanted (top.get(), {}, &links) && allLinked;
}

juce::File FontScanScope::pointFrameworkAtLinks (const juce::File& runtimeFolder)
{
    chosenLinkFolder = juce::File();

    if (std::getenv ("JUCE_FONT_PATH") != nullptr || runtimeFolder == juce::File())
        return {};

    const auto folder = runtimeFolder.getChildFile ("kestrola-fonts");

    // The framework scans every font file below the folder, following links: a folder holding
    // anything this program did not put there (a FIFO named like a font would hold the scan for
    // ever) is left alone, and the framework scans as it would by itself. The framework also
    // splits its path at these characters.
    if (folder.getFullPathName().containsAnyOf (";,"))
        return {};

    if (struct stat info {}; ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0)
    {
        const FileDescriptor fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));

        if (! fd.isValid() || ::fstat (fd.get(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0
            || ! removeLinksNotWanted (fd.get(), {}, nullptr))
            return {};
    }

    chosenLinkFolder = folder;
    ::setenv ("JUCE_FONT_PATH", chosenLinkFolder.getFullPathName().toRawUTF8(), 1);
    return chosenLinkFolder;
}

juce::File FontScanScope::linkFolder()
{
    return chosenLinkFolder;
}

namespace
{
    /** The folders fontconfig names on a system as installed. */
    juce::StringArray standardFontFolders()
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName());
        juce::StringArray folders;

        for (const auto& path : { juce::String ("/usr/share/fonts"), juce::String ("/usr/local/share/fonts"),
                                  home.getChildFile (".fonts").getFullPathName(), juce::File (dataHome).getChildFile ("fonts").getFullPathName() })
            if (juce::File (path).isDirectory())
                folders.add (path);

        return folders;
    }
}

FontScanScope::ScanPlan FontScanScope::prepareFontList()
{
    const auto folder = linkFolder();

    if (folder == juce::File())
        return {};

    // fontconfig is asked once a session, and again when its caches have changed since.
    const auto stamp = folder.getChildFile (stampName);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto cacheHome = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName());

    if (linksAreCurrent (stamp, { juce::File ("/var/cache/fontconfig"), juce::File (cacheHome).getChildFile ("fontconfig") }))
        return {};

    const auto installed = listFontFiles();

    // Without fontconfig, the folders it names on a system as installed.
    if (! installed.has_value())
        return { standardFontFolders() };

    const auto files = filesInUse (*installed);

    if (linkInto (folder, files))
    {
        stamp.replaceWithText ({});
        return {};
    }

    // Whatever could be linked is in the list already; the rest comes from where it lies.
    ScanPlan plan;

    for (const auto& file : files)
        plan.alsoScan.addIfNotAlreadyThere (file.getParentDirectory().getFullPathName());

    return plan;
}

void FontScanScope::scanFontList (const ScanPlan& plan)
{
    if (plan.alsoScan.isEmpty())
    {
        juce::Font::findAllTypefaceNames();
        return;
    }

    for (const auto& path : plan.alsoScan)
        juce::Typeface::scanFolderForFonts (juce::File (path));
}

void FontScanScope::scanAsTheFrameworkWould()
{
    scanFontList ({ standardFontFolders() });
}

void FontScanScope::buildFontList()
{
    scanFontList (prepareFontList());
}
