/*
 * Looks program names up on PATH and runs the first one found as a detached process.
 * startFirstAvailable passes each candidate's first entry to findOnPath and hands the first hit,
 * with its arguments, to spawnDetached. That forks twice: the middle process sets up session and
 * streams, and its exit status decides the result.
 */
#include "panel/AudioSettingsLauncher.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    juce::File findOnPath (const juce::String& program)
    {
        if (program.isEmpty() || program.containsChar ('/'))
            return {};

        const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");

        for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
        {
            // A relative entry such as "bin" would depend on the working directory, so it is
            // skipped.
            if (! juce::File::isAbsolutePath (folder))
                continue;

            const auto candidate = juce::File (folder).getChildFile (program);

            if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate;
        }

        return {};
    }

    /** Starts the program in a session of its own, so it neither becomes a zombie of the panel
        nor dies with it. */
    bool spawnDetached (const juce::File& program, const juce::StringArray& arguments)
    {
        std::vector<std::string> storage { program.getFullPathName().toStdString() };
        for (int i = 1; i < arguments.size(); ++i)
            storage.push_back (arguments[i].toStdString());

        // Pointers are taken only once storage is complete, because its growth could move the
        // strings.
        std::vector<char*> argv;
        for (auto& argument : storage)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        const auto child = ::fork();

        if (child < 0)
            return false;

        if (child == 0)
        {
            ::setsid();

            // The panel's own lines are its diagnostics; whatever the settings program has to
            // say must not land among them, nor may it read what was meant for the panel.
            const auto devNull = ::open ("/dev/null", O_RDWR);

            if (devNull < 0)
                ::_exit (1);

            for (const auto stream : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
                ::dup2 (devNull, stream);

            // If the panel runs with a standard stream closed, open can return 0 to 2; closing
            // that would undo the redirection.
            if (devNull > STDERR_FILENO)
                ::close (devNull);

            if (::fork() == 0)
            {
                ::execv (argv[0], argv.data());
                ::_exit (127);
            }

            ::_exit (0);
        }

        // The middle process exits right after forking, so this wait is short; the program's own
        // exit code is not collected.
        int status = 0;
        ::waitpid (child, &status, 0);
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }
}

const AudioSettingsLauncher::Candidates& AudioSettingsLauncher::desktopSoundSettings()
{
    static const Candidates candidates {
        { "pavucontrol" },
        { "gnome-control-center", "sound" },
        { "systemsettings", "kcm_pulseaudio" },
        { "pavucontrol-qt" },
    };
    return candidates;
}

bool AudioSettingsLauncher::startFirstAvailable (const Candidates& candidates)
{
    // The first hit settles the result: if its spawn fails, later candidates are not tried.
    for (const auto& candidate : candidates)
        if (const auto program = findOnPath (candidate[0]); program != juce::File())
            return spawnDetached (program, candidate);

    return false;
}
