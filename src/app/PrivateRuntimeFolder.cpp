/*
 * Takes XDG_RUNTIME_DIR when it names an existing directory by an absolute path, else makes and
 * checks a folder under /tmp.
 */
#include "app/PrivateRuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

juce::File privateRuntimeFolder()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    if (runtime.isNotEmpty() && juce::File::isAbsolutePath (runtime) && juce::File (runtime).isDirectory())
        return juce::File (runtime);

    const auto folder = juce::File ("/tmp").getChildFile ("kestrola-" + juce::String ((int) ::getuid()));
    ::mkdir (folder.getFullPathName().toRawUTF8(), 0700);

    // The folder may exist already, so this check decides, not mkdir's result. lstat does not
    // follow a symbolic link, so a link fails S_ISDIR. Mode 0700 passes; 0755 leaves 055 under the
    // mask and gives an empty File.
    struct stat info {};
    if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0
        || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return {};

    return folder;
}
