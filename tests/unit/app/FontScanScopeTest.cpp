/*
 * Checks how the fonts given to the framework are narrowed to those in use: a default sans family
 * and its files are chosen from a list, the files are linked into a folder of their own, and
 * JUCE_FONT_PATH is pointed at that folder. Choosing is tested on made-up lists, and once on a
 * list fontconfig itself returns. Some linking tests call linkInto several times on one scratch
 * folder, so a call starts from what the one before left and the order of steps matters. The
 * environment belongs to the whole process, so a test that changes it holds a ScopedVariable to
 * put it back.
 */
#include "app/FontScanScope.h"
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace
{
    using FontScanScope::FontFile;

    // The paths need not exist, since choosing works from names and styles alone. An entry that
    // gives no style is "Regular" and so counts as upright, as NimbusSans-Regular.otf does below.
    FontFile fontIn (const char* path, juce::StringArray families, juce::StringArray styles = { "Regular" })
    {
        return { juce::File (path), std::move (families), std::move (styles) };
    }

    /** The link itself, not its file: made again, it is another inode. */
    ino_t linkIdentity (const juce::File& link)
    {
        // lstat is needed here: stat would follow the link and give the font file's inode, which
        // stays the same even when the link is made again. A failed lookup gives 0.
        struct stat info {};
        return ::lstat (link.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
    }
}

TEST (FontScanScope, TheDefaultFaceIsTheOneTheFrameworkWouldPickFromTheWholeList)
{
    // An empty expected string means that no default family could be named, which filesInUse
    // answers by keeping every file.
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

TEST (FontScanScope, OnlyTheUprightFacesOfTheFamiliesInUseAreLinked)
{
    // The expectations below refer to these entries by index, and noKnownDefault starts at the
    // fifth, so adding or reordering entries means adjusting both.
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

    // Two families are in use here, DejaVu Sans and Nimbus Sans. Their bold face stays, while
    // Oblique (2) and Italic (7) go. Entry 3 stays because one of its two styles is "Book",
    // although the other is "Condensed". The result keeps the order of the list.
    EXPECT_EQ (FontScanScope::filesInUse (installed),
               juce::Array<juce::File> ({ installed[0].file, installed[1].file, installed[3].file, installed[6].file, installed[8].file }));

    // A family with no regular or bold face keeps every face.
    const std::vector<FontFile> slanted { installed[0], fontIn ("/f/NimbusSans-Italic.otf", { "Nimbus Sans" }, { "Italic" }) };
    // The italic is the one Nimbus Sans face in this list, so dropping it would leave that family
    // with no file at all.
    EXPECT_EQ (FontScanScope::filesInUse (slanted), juce::Array<juce::File> ({ slanted[0].file, slanted[1].file }));

    // With no face the framework would pick by its order of preference, it may pick any.
    const std::vector<FontFile> noKnownDefault (installed.begin() + 4, installed.end());
    // From index 4 on, no entry carries the name DejaVu Sans. All five files stay, even the serif
    // face and the italic that the full list dropped.
    EXPECT_EQ (FontScanScope::filesInUse (noKnownDefault).size(), (int) noKnownDefault.size());
}

TEST (FontScanScope, LinksStandUntilFontconfigsCachesChange)
{
    juce::TemporaryFile scratch;
    const auto root = scratch.getFile();
    const auto stamp = root.getChildFile ("links/.linked");
    const auto systemCache = root.getChildFile ("var-cache-fontconfig"), userCache = root.getChildFile ("user-cache");
    // The user cache is left unmade until the last step, so the checks before it also cover a
    // cache folder that does not exist.
    ASSERT_TRUE (systemCache.createDirectory());

    // One moment is taken for all the offsets, so that equal offsets give equal file times however
    // long the test runs.
    const auto now = juce::Time::getCurrentTime();
    const auto at = [&] (const juce::File& file, int secondsFromNow)
    {
        return file.setLastModificationTime (now + juce::RelativeTime::seconds (secondsFromNow));
    };

    EXPECT_FALSE (FontScanScope::linksAreCurrent (stamp, { systemCache, userCache })) << "never linked";

    // create() also makes the missing "links" folder above the stamp. The stamp is then 60 seconds
    // newer than the system cache.
    ASSERT_TRUE (stamp.create() && at (stamp, 0) && at (systemCache, -60));
    EXPECT_TRUE (FontScanScope::linksAreCurrent (stamp, { systemCache, userCache })) << "a missing cache changes nothing";

    ASSERT_TRUE (at (systemCache, 0));
    // With equal times it cannot be told which change came first, so a tie counts as out of date
    // and the links are made again.
    EXPECT_FALSE (FontScanScope::linksAreCurrent (stamp, { systemCache, userCache })) << "changed in the stamp's second";

    // The system cache goes back to 60 seconds before the stamp, so the user cache, 30 seconds
    // after it, is the one reason left for the result.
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
    ASSERT_TRUE (sans.create() && sans.replaceWithText ("sans") && bold.create() && bold.replaceWithText ("bold"));

    const auto linkOf = [&] (const juce::File& file)
    {
        // The leading slash has to go: given an absolute path, getChildFile returns that path
        // itself, and the checks would then look at the font instead of its link.
        return links.getChildFile (file.getFullPathName().trimCharactersAtStart ("/"));
    };

    // The links folder does not exist yet, so this call also has to make it and the folders on the
    // way to each link.
    ASSERT_TRUE (FontScanScope::linkInto (links, { sans, bold }));

    for (const auto& file : { sans, bold })
    {
        EXPECT_TRUE (linkOf (file).isSymbolicLink());
        EXPECT_EQ (linkOf (file).getLinkedTarget(), file);
        EXPECT_EQ (linkOf (file).loadFileAsString(), file.loadFileAsString());
    }

    // A later start wanting fewer files, over a folder holding a link left half made: only the
    // wanted link stays, and it is the same link as before.
    ASSERT_TRUE (sans.createSymbolicLink (linkOf (sans).getSiblingFile ("Sans.ttf.new"), true));
    // Taken before the second call, so that a link removed and made again under the same name can
    // be told from one left in place.
    const auto before = linkIdentity (linkOf (sans));

    ASSERT_TRUE (FontScanScope::linkInto (links, { sans }));

    const auto entriesBelow = [&]
    {
        // Only files and links are listed, so folders left empty by a removed link do not count.
        // Links are not followed, which keeps the list to what the folder itself holds.
        juce::StringArray left;
        for (const auto& entry : juce::RangedDirectoryIterator (links, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
            left.add (entry.getFile().getRelativePathFrom (links));
        // A directory is read in no fixed order, so the names are sorted before they are compared.
        left.sort (false);
        return left;
    };

    // One entry is left of three: both the link to the bold face and the half-made "Sans.ttf.new"
    // are gone.
    EXPECT_EQ (entriesBelow(), juce::StringArray (linkOf (sans).getRelativePathFrom (links)));
    EXPECT_EQ (linkIdentity (linkOf (sans)), before) << "a link in place is kept, not made again";
    EXPECT_TRUE (bold.existsAsFile()) << "removing a link must leave its file alone";

    // A file this program did not make is not removed, and the folder is said not to be fit.
    const auto stray = links.getChildFile ("stray.ttf");
    ASSERT_TRUE (stray.replaceWithText ("x"));
    // The wanted link is still in place, yet the call fails: success also means that the folder
    // holds nothing foreign.
    EXPECT_FALSE (FontScanScope::linkInto (links, { sans }));
    EXPECT_TRUE (stray.existsAsFile());

    // Where no folder can be made, nothing is claimed to be linked.
    EXPECT_FALSE (FontScanScope::linkInto (sans.getChildFile ("inside a file"), { bold }));
}

TEST (FontScanScope, TheFrameworkIsPointedAtTheLinksUnlessTheUserChoseItsFonts)
{
    juce::TemporaryFile scratch;
    const auto runtime = scratch.getFile();
    ASSERT_TRUE (runtime.createDirectory());

    {
        // Unset for this block, so that a value from the shell running the tests is not taken for
        // the user's choice. On leaving the block, the value set by the call is undone too.
        const ScopedVariable fontPath ("JUCE_FONT_PATH", nullptr);
        const auto folder = FontScanScope::pointFrameworkAtLinks (runtime);
        EXPECT_EQ (folder, runtime.getChildFile ("kestrola-fonts"));
        EXPECT_EQ (FontScanScope::linkFolder(), folder);
        // An ASSERT here, because the next line reads the value and needs it to be there.
        ASSERT_NE (std::getenv ("JUCE_FONT_PATH"), nullptr);
        EXPECT_EQ (juce::String (std::getenv ("JUCE_FONT_PATH")), folder.getFullPathName());
    }
    {
        const ScopedVariable fontPath ("JUCE_FONT_PATH", "/the/user's/fonts");
        // The runtime folder is as usable as before, so the variable already being set is the sole
        // reason for the empty result.
        EXPECT_EQ (FontScanScope::pointFrameworkAtLinks (runtime), juce::File());
        EXPECT_STREQ (std::getenv ("JUCE_FONT_PATH"), "/the/user's/fonts");
    }
    {
        const ScopedVariable fontPath ("JUCE_FONT_PATH", nullptr);
        EXPECT_EQ (FontScanScope::pointFrameworkAtLinks ({}), juce::File());
        // The folder from the first block must not linger: after a call that points nowhere,
        // linkFolder() is empty as well.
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

    // The faces are copied from the system, so without them there is nothing to list and the test
    // is skipped, not failed.
    if (! sans.existsAsFile() || ! serif.existsAsFile())
        GTEST_SKIP() << "the DejaVu fonts are not installed";

    juce::TemporaryFile folder;
    const auto root = folder.getFile();
    const auto sansFolder = root.getChildFile ("sans"), serifFolder = root.getChildFile ("serif");
    ASSERT_TRUE (sansFolder.createDirectory() && serifFolder.createDirectory());
    const auto sansCopy = sansFolder.getChildFile (sans.getFileName());
    ASSERT_TRUE (sans.copyFileTo (sansCopy));
    ASSERT_TRUE (serif.copyFileTo (serifFolder.getChildFile (serif.getFileName())));

    const auto config = root.getChildFile ("fonts.conf");
    // The configuration names just these two folders and a cache of its own, so the machine's
    // installed fonts and caches do not affect the count.
    ASSERT_TRUE (config.replaceWithText ("<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                         "  <dir>" + sansFolder.getFullPathName() + "</dir>\n"
                                         "  <dir>" + serifFolder.getFullPathName() + "</dir>\n"
                                         "  <cachedir>" + root.getChildFile ("cache").getFullPathName() + "</cachedir>\n"
                                         "</fontconfig>\n"));

    // Set before listFontFiles(), since fontconfig looks at this variable when it loads its
    // configuration.
    const ScopedVariable fontconfigFile ("FONTCONFIG_FILE", config.getFullPathName().toRawUTF8());
    const auto installed = FontScanScope::listFontFiles();
    // The lines below dereference the optional, so the test has to end here when there is no list.
    ASSERT_TRUE (installed.has_value()) << "fontconfig could not be opened";
    EXPECT_EQ (installed->size(), 2u);
    EXPECT_EQ (FontScanScope::filesInUse (*installed), juce::Array<juce::File> ({ sansCopy }));
}

// Another user's folder, or a link left in the way, must not have the links written or the
// unwanted ones removed through it: everything outside stays as it was.
TEST (FontScanScope, NothingIsMadeFollowedOrRemovedThroughALink)
{
    juce::TemporaryFile scratch;
    const auto root = scratch.getFile();
    const auto font = root.getChildFile ("fonts/Sans.ttf");
    const auto victim = root.getChildFile ("victim");
    ASSERT_TRUE (font.create() && font.replaceWithText ("sans"));
    // This makes three entries: the folder "nested", the hidden file in it and kept.ttf. The
    // hidden one shows whether a removal reached below the top level.
    ASSERT_TRUE (victim.getChildFile ("nested/.hidden").create() && victim.getChildFile ("kept.ttf").replaceWithText ("kept"));

    const auto victimEntries = [&]
    {
        juce::StringArray entries;
        for (const auto& entry : juce::RangedDirectoryIterator (victim, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            entries.add (entry.getFile().getRelativePathFrom (victim));
        entries.sort (false);
        return entries;
    };
    const auto before = victimEntries();
    // Guards the comparisons below: if the listing missed an entry, its removal would go
    // unnoticed.
    ASSERT_EQ (before.size(), 3);

    // The link folder itself is a link to the victim.
    const auto linkedFolder = root.getChildFile ("links-as-link");
    // In createSymbolicLink the object is the target and the argument is the link to make, so
    // linkedFolder becomes a link to victim.
    ASSERT_TRUE (victim.createSymbolicLink (linkedFolder, true));
    EXPECT_FALSE (FontScanScope::linkInto (linkedFolder, { font }));
    EXPECT_EQ (victimEntries(), before);

    // A folder on the way to a link is a link to the victim.
    const auto links = root.getChildFile ("links");
    // The first folder of the font's own path: for a font at /tmp/x/fonts/Sans.ttf this is "tmp".
    // With links/tmp leading to the victim, a link made by following it would land in
    // victim/x/fonts.
    const auto firstPart = font.getFullPathName().trimCharactersAtStart ("/").upToFirstOccurrenceOf ("/", false, false);
    ASSERT_TRUE (links.createDirectory() && victim.createSymbolicLink (links.getChildFile (firstPart), true));
    EXPECT_FALSE (FontScanScope::linkInto (links, { font }));
    EXPECT_EQ (victimEntries(), before);

    // That link, not wanted, was removed (only the link): the next start makes its own folders.
    EXPECT_TRUE (FontScanScope::linkInto (links, { font }));
    EXPECT_EQ (victimEntries(), before);
    // Reading the font through its link shows that real folders now stand where the link to the
    // victim was.
    EXPECT_EQ (links.getChildFile (font.getFullPathName().trimCharactersAtStart ("/")).loadFileAsString(), "sans");
}

TEST (FontScanScope, OnlyRegularFontFilesAreHandedToTheFramework)
{
    juce::TemporaryFile scratch;
    const auto root = scratch.getFile();
    const auto font = root.getChildFile ("fonts/Sans.ttf"), fifo = root.getChildFile ("fonts/Fifo.ttf");
    ASSERT_TRUE (font.create() && font.replaceWithText ("sans"));
    // A FIFO passes for a font by its name, but opening one for reading blocks until something
    // opens it for writing.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto links = root.getChildFile ("links");
    // The FIFO is passed over without failing the call, so one odd file does not cost the other
    // fonts their links.
    ASSERT_TRUE (FontScanScope::linkInto (links, { font, fifo }));
    EXPECT_TRUE (links.getChildFile (font.getFullPathName().trimCharactersAtStart ("/")).isSymbolicLink());
    EXPECT_FALSE (links.getChildFile (fifo.getFullPathName().trimCharactersAtStart ("/")).isSymbolicLink());
}

// The framework scans the link folder with no deadline and follows its links: a folder holding
// what this program did not put there is not given to it.
TEST (FontScanScope, AFolderHoldingAnythingButOurLinksIsNotScanned)
{
    juce::TemporaryFile scratch;
    const auto runtime = scratch.getFile();
    // This has to be the name pointFrameworkAtLinks uses below the runtime folder, or the cases
    // would prepare a folder it never looks at.
    const auto folder = runtime.getChildFile ("kestrola-fonts");
    const auto font = runtime.getChildFile ("Sans.ttf");
    ASSERT_TRUE (runtime.createDirectory() && font.replaceWithText ("sans"));

    // make prepares the folder for its case. An ASSERT inside it leaves only that lambda, so after
    // a failure the loop still goes on to the checks.
    struct Case { const char* what; std::function<void()> make; bool pointed; };
    const Case cases[] {
        { "no folder yet", [] {}, true },
        { "links and the stamp", [&] { ASSERT_TRUE (FontScanScope::linkInto (folder, { font }) && folder.getChildFile (".linked").create()); }, true },
        { "a FIFO named as a font", [&]
          {
              ASSERT_TRUE (folder.createDirectory() && folder.getChildFile (".linked").create());
              ASSERT_EQ (::mkfifo (folder.getChildFile ("x.ttf").getFullPathName().toRawUTF8(), 0600), 0);
          }, false },
        { "a FIFO deeper down", [&]
          {
              ASSERT_TRUE (folder.getChildFile ("usr/share").createDirectory());
              // Two levels down, so a check of the top level alone would miss it.
              ASSERT_EQ (::mkfifo (folder.getChildFile ("usr/share/x.otf").getFullPathName().toRawUTF8(), 0600), 0);
          }, false },
        { "a link to another folder", [&] { ASSERT_TRUE (runtime.getChildFile ("elsewhere").createDirectory()
                                                         && runtime.getChildFile ("elsewhere").createSymbolicLink (folder, true)); }, false },
        { "a folder others may write in", [&] { ASSERT_TRUE (folder.createDirectory()); ::chmod (folder.getFullPathName().toRawUTF8(), 0777); }, false },
    };

    for (const auto& c : cases)
    {
        ::unlink (folder.getFullPathName().toRawUTF8());
        // The unlink above removes the path when a case left a link there, and fails harmlessly on
        // a real folder, which this call then removes with its contents. Each case so starts with
        // no folder.
        folder.deleteRecursively();
        c.make();

        // Made anew for each case, so a variable set in one round is not taken for the user's
        // choice in the next.
        const ScopedVariable fontPath ("JUCE_FONT_PATH", nullptr);
        const auto pointed = FontScanScope::pointFrameworkAtLinks (runtime);
        EXPECT_EQ (pointed, c.pointed ? folder : juce::File()) << c.what;
        // The returned folder and the variable have to agree: a refused folder must leave
        // JUCE_FONT_PATH unset, since that is what the framework reads.
        EXPECT_EQ (std::getenv ("JUCE_FONT_PATH") != nullptr, c.pointed) << c.what;
    }
}
