#include "app/PrivateRuntimeFolder.h"

#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** The folder opened without following a link in its last part, if it is one. */
    FileDescriptor openFolder (const juce::File& folder)
    {
        return FileDescriptor (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }

    bool isPrivate (const struct stat& info)
    {
        return S_ISDIR (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
    }
}

bool isPrivateFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return false;

    const auto fd = openFolder (folder);
    struct stat info {};
    return fd.isValid() && ::fstat (fd.get(), &info) == 0 && isPrivate (info);
}

juce::File privateRuntimeFolder()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    if (juce::File::isAbsolutePath (runtime) && isPrivateFolder (juce::File (runtime)))
        return juce::File (runtime);

    const auto tmp = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    const auto folder = juce::File (juce::File::isAbsolutePath (tmp) ? tmp : juce::String ("/tmp"))
                            .getChildFile ("kestrola-" + juce::String ((juce::int64) ::geteuid()));

    // Made here or found: either way it counts only once it is seen to be ours and closed.
    ::mkdir (folder.getFullPathName().toRawUTF8(), 0700);
    const auto fd = openFolder (folder);
    struct stat info {};

    if (! fd.isValid() || ::fstat (fd.get(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 077) != 0)
        return {};

    // A umask that took the owner's own rights: nobody else ever had any, so giving them back is safe.
    if ((info.st_mode & 0700) != 0700 && ::fchmod (fd.get(), 0700) != 0)
        return {};

    return folder;
}
