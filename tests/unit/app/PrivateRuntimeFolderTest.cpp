/*
 * Runs privateRuntimeFolder() against real folders, links and modes in a scratch folder, with
 * XDG_RUNTIME_DIR and TMPDIR pointed into it. Each case clears what the last one left, prepares
 * the program's own folder, makes the runtime folder, sets both variables and compares the result.
 * An empty juce::File stands for no usable folder. Cases that need a second user are reported as
 * skipped where none is available.
 */
#include "app/PrivateRuntimeFolder.h"
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // The mode createDirectory gives depends on the umask, which at 022 would turn 0777 into 0755.
    // chmod sets it exactly, also on a folder that is already there.
    juce::File madeWithMode (const juce::File& folder, mode_t mode)
    {
        folder.createDirectory();
        ::chmod (folder.getFullPathName().toRawUTF8(), mode);
        return folder;
    }
}

// The runtime folder the environment names is used only when it is private; otherwise a folder
// of the program's own in $TMPDIR, only when that is private too; otherwise none.
TEST (PrivateRuntimeFolder, OnlyAFolderThatIsTheUsersAloneIsUsed)
{
    juce::TemporaryFile scratch;
    const auto root = scratch.getFile();
    ASSERT_TRUE (root.createDirectory());
    // Open to everyone, as a shared temporary folder is, and yet the folder inside it may be used:
    // that one is judged by its own owner and mode.
    const auto tmp = madeWithMode (root.getChildFile ("tmp"), 0777);
    const auto ownFolder = tmp.getChildFile ("kestrola-" + juce::String ((juce::int64) ::geteuid()));

    // The steps are functions and not values because the table is built once, while the folders
    // must be made anew after the clean-up in each pass.
    struct Case
    {
        const char* what;
        std::function<juce::String()> runtime;             // the value of XDG_RUNTIME_DIR, made as the case needs
        std::function<void()> prepareOwnFolder;            // what is at $TMPDIR/kestrola-UID first
        bool needsOtherUser;
        std::function<juce::File()> expected;
    };

    const auto privateRuntime = [&] { return madeWithMode (root.getChildFile ("run"), 0700).getFullPathName(); };
    const auto nothing = [] {};
    const auto own = [&] { return ownFolder; };

    const Case cases[] {
        { "a private runtime folder", privateRuntime, nothing, false, [&] { return root.getChildFile ("run"); } },
        { "no runtime folder", [] { return juce::String(); }, nothing, false, own },
        { "a relative runtime folder", [] { return juce::String ("run"); }, nothing, false, own },
        { "a missing runtime folder", [&] { return root.getChildFile ("missing").getFullPathName(); }, nothing, false, own },
        { "a runtime folder others can read", [&] { return madeWithMode (root.getChildFile ("open"), 0755).getFullPathName(); }, nothing, false, own },
        { "a runtime folder that is a link to a private one", [&]
          {
              const auto link = root.getChildFile ("run-link");
              madeWithMode (root.getChildFile ("run"), 0700).createSymbolicLink (link, true);
              return link.getFullPathName();
          }, nothing, false, own },
        { "another user's runtime folder, as su leaves it", [&] { return OtherUser::makeFolder (root, "theirs").getFullPathName(); }, nothing, true, own },
        { "the program's folder made first by another user", [] { return juce::String(); },
          [&] { OtherUser::makeFolder (tmp, ownFolder.getFileName()); }, true, [] { return juce::File(); } },
        { "the program's folder open to others", [] { return juce::String(); },
          [&] { madeWithMode (ownFolder, 0777); }, false, [] { return juce::File(); } },
        { "the program's folder a link to a private one", [] { return juce::String(); },
          [&] { madeWithMode (root.getChildFile ("run"), 0700).createSymbolicLink (ownFolder, true); }, false, [] { return juce::File(); } },
        { "the program's folder already made, and private", [] { return juce::String(); },
          [&] { madeWithMode (ownFolder, 0700); }, false, own },
    };

    for (const auto& c : cases)
    {
        if (c.needsOtherUser && ! OtherUser::available())
        {
            std::printf ("[  SKIPPED ] %s: %s\n", c.what, OtherUser::skipReason);
            continue;
        }

        // unlink removes the program's folder when the last case left a link there. On a real
        // folder it fails without harm, and deleteRecursively takes that away.
        for (const auto& name : { "run", "run-link", "open", "theirs" })
            root.getChildFile (name).deleteRecursively();

        ::unlink (ownFolder.getFullPathName().toRawUTF8());
        ownFolder.deleteRecursively();
        c.prepareOwnFolder();

        // Called after the clean-up, since the call itself makes the folder that the variable is
        // to name.
        const auto runtime = c.runtime();
        const ScopedVariable runtimeVariable ("XDG_RUNTIME_DIR", runtime.isEmpty() ? nullptr : runtime.toRawUTF8());
        const ScopedVariable tmpVariable ("TMPDIR", tmp.getFullPathName().toRawUTF8());

        EXPECT_EQ (privateRuntimeFolder(), c.expected()) << c.what;

        if (c.expected() == ownFolder)
        {
            // lstat looks at the entry itself, so a link to a private folder would not pass for a
            // folder here. The mode must be 0700 exactly, whether the folder was there before or
            // was made by the call.
            struct stat info {};
            ASSERT_EQ (::lstat (ownFolder.getFullPathName().toRawUTF8(), &info), 0) << c.what;
            EXPECT_TRUE (S_ISDIR (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700) << c.what;
        }
    }

    // The link cases must not have changed what the links lead to.
    EXPECT_FALSE (root.getChildFile ("run").getChildFile ("kestrola-fonts").exists());
}
