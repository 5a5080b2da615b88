#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

/** Another user of the machine, for tests of what one user can prepare against another. Acting
    as another user needs root (CAP_SETUID); the user needs no account, only a number nobody's
    account has. Each step is a child process that becomes that user and reports through a pipe. */
struct OtherUser
{
    static constexpr uid_t uid = 61973;
    static constexpr gid_t gid = 61973;

    static bool available() { return ::geteuid() == 0; }
    static constexpr const char* skipReason = "acting as a second user needs root: run as root to test what another user prepares";

    /** Makes a folder (a fresh name in a temporary folder) owned by the other user, mode 0700. */
    static juce::File makeFolder (const juce::File& parent, const juce::String& name)
    {
        const auto folder = parent.getChildFile (name);
        folder.createDirectory();
        ::chown (folder.getFullPathName().toRawUTF8(), uid, gid);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
        return folder;
    }

    /** A child process running body as the other user; body writes what it reports to the fd
        given and returns the child's exit status. */
    class Process
    {
    public:
        explicit Process (std::function<int (int reportFd)> body)
        {
            int fds[2];

            if (::pipe (fds) != 0)
                return;

            pid = ::fork();

            if (pid == 0)
            {
                ::close (fds[0]);
                const bool became = ::setgroups (0, nullptr) == 0 && ::setresgid (gid, gid, gid) == 0 && ::setresuid (uid, uid, uid) == 0;
                ::_exit (became ? body (fds[1]) : 99);
            }

            ::close (fds[1]);
            reportFd = fds[0];
        }

        ~Process()
        {
            if (pid > 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }

            if (reportFd >= 0)
                ::close (reportFd);
        }

        /** The next line the child reports, within the deadline; empty when none came. */
        std::string readLine (int timeoutMs = 5000)
        {
            std::string line;
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            for (;;)
            {
                const auto left = (int) (deadline - juce::Time::getMillisecondCounter());
                pollfd watched { reportFd, POLLIN, 0 };

                if (left <= 0 || ::poll (&watched, 1, left) <= 0)
                    return line;

                char c = 0;

                if (::read (reportFd, &c, 1) != 1 || c == '\n')
                    return line;

                line += c;
            }
        }

    private:
        pid_t pid = -1;
        int reportFd = -1;
    };

    static void report (int fd, const std::string& line)
    {
        const auto text = line + "\n";
        [[maybe_unused]] const auto written = ::write (fd, text.data(), text.size());
    }
};
