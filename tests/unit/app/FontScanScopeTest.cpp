/*
 * Checks how the framework's font scan is narrowed to the few files the panel needs. The choice of
 * default family and of files is tested on made-up FontFile lists, whose paths need not exist.
 * Linking those files into a folder, telling whether the links are still current and pointing the
 * framework at them are tested with real files in temporary folders. The last test runs the first
 * half of that path for real, from fontconfig's list to the chosen file.
 */
#include "app/FontScanScope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace
{
    using FontScanScope::FontFile;

    // The style defaults to Regular, so the cases name a style just where it matters to the
    // choice.
    FontFile fontIn (const char* path, juce::StringArray families, juce::StringArray styles = { "Regular" })
    {
        return { juce::File (path), std::move (families), std::move (styles) };
    }

    /** The link itself, not its file: made again, it is another inode. */
    ino_t linkIdentity (const juce::File& link)
    {
        // lstat describes the link, where stat would follow it to the font file and report the
        // same inode even for a link made anew.
        struct stat info {};
        return ::lstat (link.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
    }

    /** An environment variable set for one test and put back as it was after it. */
    struct ScopedVariable
    {
        ScopedVariable (const char* nameToUse, const char* value) : name (nameToUse)
        {
            // The old value is copied into a string, because the pointer from getenv may no longer
            // be valid once the variable is changed.
            if (const auto* old = std::getenv (name))
                previous = old;

            // A null value removes the variable for the length of the test, so that a setting in
            // the developer's own environment cannot affect it.
            if (value != nullptr)
                ::setenv (name, value, 1);
            else
                ::unsetenv (name);
        }

        ~ScopedVariable()
        {
            // A variable that did not exist before is removed again rather than left behind with a
            // value.
            if (previous)
                ::setenv (name, previous->c_str(), 1);
            else
                ::unsetenv (name);
        }

        // Just the pointer is kept, so the name has to outlive this object. The tests pass string
        // literals.
        const char* name;
        std::optional<std::string> previous;
    };
}

TEST (FontScanScope, TheDefaultFaceIsTheOneTheFrameworkWouldPickFromTheWholeList)
{
    struct Case { const char* what; std::vector<FontFile> installed; const char* expected; };
    // In the first case DejaVu Sans is listed first, yet Liberation Sans is expected because it
    // ranks higher with the framework. The Verdana case also fixes the spelling: the framework's
    // own name comes back, not the file's capitals.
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

TEST (FontScanScope, OnlyTheUprightFacesOfTheFamiliesInUseAreLinked)
{
    // The families in use here are DejaVu Sans, as the default face, and Nimbus Sans. The
    // expectations below refer to these entries by position, so an entry added in the middle
    // shifts them.
    const std::vector<FontFile> installed {
        fontIn ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", { "DejaVu Sans" }, { "Book" }),
        fontIn ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", { "DejaVu Sans" }, { "Bold" }),
        fontIn ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf", { "DejaVu Sans" }, { "Oblique" }),
        fontIn ("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf", { "DejaVu Sans", "DejaVu Sans Condensed" }, { "Condensed", "Book" }),
        fontIn ("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", { "DejaVu Serif" }, { "Book" }),
        fontIn ("/usr/share/fonts/truetype/noto/NotoSans.ttf", { "Noto Sans" }),
        fontIn ("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", { "Nimbus Sans" }),
        fontIn ("/usr/share/fonts/opentype/urw-base35/NimbusSans-Italic.otf", { "Nimbus Sans" }, { "Italic" }),
        fontIn ("/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb", { "Nimbus Sans", "Nimbus Sans L" }),
    };

    // Entry 3 stays because one of its two names is DejaVu Sans, and entry 8 because one of its
    // names is Nimbus Sans. Entries 2 and 7 are slanted, and 4 and 5 belong to other families.
    // Bold counts as upright, and the result keeps the order of the list.
    EXPECT_EQ (FontScanScope::filesInUse (installed),
               juce::Array<juce::File> ({ installed[0].file, installed[1].file, installed[3].file, installed[6].file, installed[8].file }));

    // A family with no regular or bold face keeps every face.
    const std::vector<FontFile> slanted { installed[0], fontIn ("/f/NimbusSans-Italic.otf", { "Nimbus Sans" }, { "Italic" }) };
    // The italic file is the one Nimbus Sans face in this list, so dropping it would leave that
    // family without a font.
    EXPECT_EQ (FontScanScope::filesInUse (slanted), juce::Array<juce::File> ({ slanted[0].file, slanted[1].file }));

    // With no face the framework would pick by its order of preference, it may pick any.
    const std::vector<FontFile> noKnownDefault (installed.begin() + 4, installed.end());
    EXPECT_EQ (FontScanScope::filesInUse (noKnownDefault).size(), (int) noKnownDefault.size());
}

TEST (FontScanScope, LinksStandUntilFontconfigsCachesChange)
{
    juce::TemporaryFile scratch;
    const auto root = scratch.getFile();
    const auto stamp = root.getChildFile ("links/.linked");
    // The user's cache folder is left out at first, to cover a system where it was never made.
    const auto systemCache = root.getChildFile ("var-cache-fontconfig"), userCache = root.getChildFile ("user-cache");
    ASSERT_TRUE (systemCache.createDirectory());

    const auto now = juce::Time::getCurrentTime();
    // Times are set relative to one fixed moment, so the comparisons don't depend on how long the
    // test takes to run.
    const auto at = [&] (const juce::File& file, int secondsFromNow)
    {
        return file.setLastModificationTime (now + juce::RelativeTime::seconds (secondsFromNow));
    };

    EXPECT_FALSE (FontScanScope::linksAreCurrent (stamp, { systemCache, userCache })) << "never linked";

    // The stamp is a minute newer than the one cache that exists, so the links count as current.
    ASSERT_TRUE (stamp.create() && at (stamp, 0) && at (systemCache, -60));
    EXPECT_TRUE (FontScanScope::linksAreCurrent (stamp, { systemCache, userCache })) << "a missing cache changes nothing";

    // Equal times have to count as a change: within the same second there is no telling whether
    // the cache was written before or after the links.
    ASSERT_TRUE (at (systemCache, 0));
    EXPECT_FALSE (FontScanScope::linksAreCurrent (stamp, { systemCache, userCache })) << "changed in the stamp's second";

    // The system cache goes back to a minute before the stamp, so the newer user cache is the one
    // possible cause of the result.
    ASSERT_TRUE (at (systemCache, -60) && userCache.createDirectory() && at (userCache, 30));
    EXPECT_FALSE (FontScanScope::linksAreCurrent (stamp, { systemCache, userCache })) << "a font installed since";
}

TEST (FontScanScope, LinksSitAtTheirFilesOwnPathsAndOnlyTheWantedOnesStay)
{
    juce::TemporaryFile scratch;
    const auto root = scratch.getFile();
    const auto fonts = root.getChildFile ("fonts");
    const auto links = root.getChildFile ("links");
    const auto sans = fonts.getChildFile ("truetype/Sans.ttf"), bold = fonts.getChildFile ("opentype/Bold.otf");
    // Each file gets its own text, so that reading through a link later shows which file it leads
    // to.
    ASSERT_TRUE (sans.create() && sans.replaceWithText ("sans") && bold.create() && bold.replaceWithText ("bold"));

    // A file at /tmp/a/Sans.ttf has its link at tmp/a/Sans.ttf below the links folder. The leading
    // slash has to go, because getChildFile given an absolute path returns that path itself and
    // ignores the folder.
    const auto linkOf = [&] (const juce::File& file)
    {
        return links.getChildFile (file.getFullPathName().trimCharactersAtStart ("/"));
    };

    ASSERT_TRUE (FontScanScope::linkInto (links, { sans, bold }));

    for (const auto& file : { sans, bold })
    {
        EXPECT_TRUE (linkOf (file).isSymbolicLink());
        EXPECT_EQ (linkOf (file).getLinkedTarget(), file);
        EXPECT_EQ (linkOf (file).loadFileAsString(), file.loadFileAsString());
    }

    // A later start wanting fewer files, over a folder holding a stray file and a link left
    // half made: only the wanted link stays, and it is the same link as before.
    const auto stray = links.getChildFile ("stray.ttf");
    ASSERT_TRUE (stray.replaceWithText ("x"));
    // Puts a second link to the same font beside the finished one, under the name that an
    // interrupted run would leave.
    ASSERT_TRUE (sans.createSymbolicLink (linkOf (sans).getSiblingFile ("Sans.ttf.new"), true));
    // Recorded before the second run, to tell a link that was kept from one that was deleted and
    // made again at the same path.
    const auto before = linkIdentity (linkOf (sans));

    ASSERT_TRUE (FontScanScope::linkInto (links, { sans }));

    juce::StringArray left;
    // Searches all subfolders but doesn't follow links, so what is listed is the content of the
    // links folder itself.
    for (const auto& entry : juce::RangedDirectoryIterator (links, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        left.add (entry.getFile().getRelativePathFrom (links));

    // One entry is left: the stray file, the half-made link and the link to the bold font have all
    // gone.
    EXPECT_EQ (left, juce::StringArray (linkOf (sans).getRelativePathFrom (links)));
    EXPECT_EQ (linkIdentity (linkOf (sans)), before) << "a link in place is kept, not made again";
    EXPECT_TRUE (bold.existsAsFile()) << "removing a link must leave its file alone";

    // Where no folder can be made, nothing is claimed to be linked.
    EXPECT_FALSE (FontScanScope::linkInto (sans.getChildFile ("inside a file"), { bold }));
}

TEST (FontScanScope, TheFrameworkIsPointedAtTheLinksUnlessTheUserChoseItsFonts)
{
    juce::TemporaryFile scratch;
    const auto runtime = scratch.getFile();
    ASSERT_TRUE (runtime.createDirectory());

    {
        // Each block has its own ScopedVariable, so the environment is put back before the next
        // case sets it differently.
        const ScopedVariable fontPath ("JUCE_FONT_PATH", nullptr);
        const auto folder = FontScanScope::pointFrameworkAtLinks (runtime);
        EXPECT_EQ (folder, runtime.getChildFile ("kestrola-fonts"));
        EXPECT_EQ (FontScanScope::linkFolder(), folder);
        ASSERT_NE (std::getenv ("JUCE_FONT_PATH"), nullptr);
        EXPECT_EQ (juce::String (std::getenv ("JUCE_FONT_PATH")), folder.getFullPathName());
    }
    {
        const ScopedVariable fontPath ("JUCE_FONT_PATH", "/the/user's/fonts");
        // An empty File means that nothing was redirected, and the user's own value has to survive
        // the call.
        EXPECT_EQ (FontScanScope::pointFrameworkAtLinks (runtime), juce::File());
        EXPECT_STREQ (std::getenv ("JUCE_FONT_PATH"), "/the/user's/fonts");
    }
    {
        const ScopedVariable fontPath ("JUCE_FONT_PATH", nullptr);
        // Without a runtime folder there is no place for links: the variable stays unset, and
        // linkFolder() must not go on reporting the folder from the first block.
        EXPECT_EQ (FontScanScope::pointFrameworkAtLinks ({}), juce::File());
        EXPECT_EQ (FontScanScope::linkFolder(), juce::File());
        EXPECT_EQ (std::getenv ("JUCE_FONT_PATH"), nullptr);
    }
}

// fontconfig is pointed at a configuration of our own, naming a sans and a serif face: only the
// sans face, the framework's default, is in use.
TEST (FontScanScope, FontconfigsListNarrowsToTheDefaultFace)
{
    const juce::File sans ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const juce::File serif ("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");

    if (! sans.existsAsFile() || ! serif.existsAsFile())
        GTEST_SKIP() << "the DejaVu fonts are not installed";

    juce::TemporaryFile folder;
    const auto root = folder.getFile();
    // The two faces get separate folders, and the configuration below names both, so the narrowing
    // has to come from filesInUse and not from the folders searched.
    const auto sansFolder = root.getChildFile ("sans"), serifFolder = root.getChildFile ("serif");
    ASSERT_TRUE (sansFolder.createDirectory() && serifFolder.createDirectory());
    const auto sansCopy = sansFolder.getChildFile (sans.getFileName());
    ASSERT_TRUE (sans.copyFileTo (sansCopy));
    ASSERT_TRUE (serif.copyFileTo (serifFolder.getChildFile (serif.getFileName())));

    const auto config = root.getChildFile ("fonts.conf");
    // The configuration lists just these two folders and keeps its cache beside them, so the fonts
    // installed on the machine don't enter the list and its usual caches are not used.
    ASSERT_TRUE (config.replaceWithText ("<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                         "  <dir>" + sansFolder.getFullPathName() + "</dir>\n"
                                         "  <dir>" + serifFolder.getFullPathName() + "</dir>\n"
                                         "  <cachedir>" + root.getChildFile ("cache").getFullPathName() + "</cachedir>\n"
                                         "</fontconfig>\n"));

    // Has to be set before listFontFiles() is called, since fontconfig reads this variable when it
    // loads its configuration.
    const ScopedVariable fontconfigFile ("FONTCONFIG_FILE", config.getFullPathName().toRawUTF8());
    const auto installed = FontScanScope::listFontFiles();
    ASSERT_TRUE (installed.has_value()) << "fontconfig could not be opened";
    // Both faces have to be listed first. Otherwise the next check could pass merely because the
    // serif face was never found.
    EXPECT_EQ (installed->size(), 2u);
    EXPECT_EQ (FontScanScope::filesInUse (*installed), juce::Array<juce::File> ({ sansCopy }));
}
