#include "app/FontScanScope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{
    using FontScanScope::FontFile;

    FontFile fontIn (const char* path, juce::StringArray families)
    {
        return { juce::File (path), std::move (families) };
    }

    /** An environment variable set for one test and put back as it was after it. */
    struct ScopedVariable
    {
        ScopedVariable (const char* nameToUse, const char* value) : name (nameToUse)
        {
            if (const auto* old = std::getenv (name))
                previous = old;

            if (value != nullptr)
                ::setenv (name, value, 1);
            else
                ::unsetenv (name);
        }

        ~ScopedVariable()
        {
            if (previous)
                ::setenv (name, previous->c_str(), 1);
            else
                ::unsetenv (name);
        }

        const char* name;
        std::optional<std::string> previous;
    };
}

TEST (FontScanScope, TheDefaultFaceIsTheOneTheFrameworkWouldPickFromTheWholeList)
{
    struct Case { const char* what; std::vector<FontFile> installed; const char* expected; };
    const Case cases[] {
        { "its order of preference, not the list's",
          { fontIn ("/f/DejaVuSans.ttf", { "DejaVu Sans" }), fontIn ("/f/LiberationSans.ttf", { "Liberation Sans" }) },
          "Liberation Sans" },
        { "case is ignored", { fontIn ("/f/verdana.ttf", { "VERDANA" }) }, "Verdana" },
        { "any of a file's names counts",
          { fontIn ("/f/DejaVuSansCondensed.ttf", { "DejaVu Sans Condensed", "DejaVu Sans" }) }, "DejaVu Sans" },
        // With none of its choices the framework guesses from the names: the scan stays whole.
        { "no choice of the framework's", { fontIn ("/f/NotoSans.ttf", { "Noto Sans" }) }, "" },
        { "serif faces only", { fontIn ("/f/DejaVuSerif.ttf", { "DejaVu Serif" }), fontIn ("/f/n.otf", { "Nimbus Roman" }) }, "" },
        { "nothing installed", {}, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FontScanScope::defaultSansFamily (c.installed), c.expected) << c.what;
}

TEST (FontScanScope, OnlyTheFoldersOfTheFamiliesInUseAreKept)
{
    const std::vector<FontFile> installed {
        fontIn ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", { "DejaVu Sans" }),
        fontIn ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", { "DejaVu Sans" }),
        fontIn ("/usr/share/fonts/truetype/noto/NotoSans.ttf", { "Noto Sans" }),
        fontIn ("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", { "Nimbus Sans" }),
        fontIn ("/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb", { "Nimbus Sans", "Nimbus Sans L" }),
    };

    EXPECT_EQ (FontScanScope::foldersHolding (installed, { "DejaVu Sans", "Nimbus Sans" }),
               juce::StringArray ({ "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/opentype/urw-base35",
                                    "/usr/share/fonts/X11/Type1" }));
    EXPECT_TRUE (FontScanScope::foldersHolding (installed, { "Liberation Sans" }).isEmpty());
}

// fontconfig is pointed at a configuration of our own, naming two folders: the scan is narrowed
// to the one holding the default face, and a path the user set is left alone.
TEST (FontScanScope, TheFrameworkIsToldToScanTheFolderOfTheDefaultFace)
{
    const juce::File sans ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const juce::File serif ("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");

    if (! sans.existsAsFile() || ! serif.existsAsFile())
        GTEST_SKIP() << "the DejaVu fonts are not installed";

    juce::TemporaryFile folder;
    const auto root = folder.getFile();
    const auto sansFolder = root.getChildFile ("sans"), serifFolder = root.getChildFile ("serif");
    ASSERT_TRUE (sansFolder.createDirectory() && serifFolder.createDirectory());
    ASSERT_TRUE (sans.copyFileTo (sansFolder.getChildFile (sans.getFileName())));
    ASSERT_TRUE (serif.copyFileTo (serifFolder.getChildFile (serif.getFileName())));

    const auto config = root.getChildFile ("fonts.conf");
    ASSERT_TRUE (config.replaceWithText ("<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                         "  <dir>" + sansFolder.getFullPathName() + "</dir>\n"
                                         "  <dir>" + serifFolder.getFullPathName() + "</dir>\n"
                                         "  <cachedir>" + root.getChildFile ("cache").getFullPathName() + "</cachedir>\n"
                                         "</fontconfig>\n"));

    const ScopedVariable fontconfigFile ("FONTCONFIG_FILE", config.getFullPathName().toRawUTF8());
    {
        const ScopedVariable fontPath ("JUCE_FONT_PATH", nullptr);
        EXPECT_EQ (FontScanScope::listFontFiles().size(), 2u);

        FontScanScope::narrowToFamiliesInUse();
        ASSERT_NE (std::getenv ("JUCE_FONT_PATH"), nullptr);
        EXPECT_EQ (juce::String (std::getenv ("JUCE_FONT_PATH")), sansFolder.getFullPathName());
    }
    {
        const ScopedVariable fontPath ("JUCE_FONT_PATH", "/the/user's/fonts");
        FontScanScope::narrowToFamiliesInUse();
        EXPECT_STREQ (std::getenv ("JUCE_FONT_PATH"), "/the/user's/fonts");
    }
}
