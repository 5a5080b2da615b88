/*  Starts a program and watches it as a user would see it: when its window first shows something
    the program drew, when it last changed while the program settled, and how heavy the program
    is at rest afterwards (resident memory, CPU time and wake-ups over an idle interval).

    usage: kestrola-start-watcher TITLE_PREFIX SETTLE_SECONDS IDLE_SECONDS PROGRAM [ARGUMENTS...]

    The window is the one the started process made (_NET_WM_PID) or one whose title starts with
    TITLE_PREFIX.

    Prints one line of key=value pairs: first_paint_ms, last_paint_ms (both from the start),
    rss_kib, idle_cpu_ms, idle_wakeups. Paints are seen through the X Damage extension, which
    reports the program's own drawing (the framework's windows have no background for the server
    to paint).
*/

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
    using Clock = std::chrono::steady_clock;

    /** Windows come and go while they are watched (and input-only ones take no damage object);
        a request about one of them may fail, which only means it is not the one watched. */
    int ignoreXError (Display*, XErrorEvent*)
    {
        return 0;
    }

    double millisecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    /** The window's title as the desktop shows it (_NET_WM_NAME), else its WM_NAME. */
    std::string titleOf (Display* display, Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::string title;

        if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_NAME", False), 0, 1024, False,
                                AnyPropertyType, &type, &format, &count, &remaining, &data) == Success && data != nullptr)
        {
            title.assign (reinterpret_cast<const char*> (data), count);
            XFree (data);
        }

        char* name = nullptr;

        if (title.empty() && XFetchName (display, window, &name) != 0 && name != nullptr)
        {
            title = name;
            XFree (name);
        }

        return title;
    }

    /** Whether the window has the title prefix or was made by the process (_NET_WM_PID). */
    bool isWatched (Display* display, Window window, const std::string& prefix, pid_t pid)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        long owner = 0;

        if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), 0, 1, False,
                                XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success && data != nullptr)
        {
            if (count == 1)
                owner = *reinterpret_cast<const long*> (data);

            XFree (data);
        }

        return owner == pid || titleOf (display, window).rfind (prefix, 0) == 0;
    }

    long statusField (const std::string& path, const char* key)
    {
        std::ifstream in (path);
        std::string line;

        while (std::getline (in, line))
            if (line.rfind (key, 0) == 0)
                return std::strtol (line.c_str() + std::strlen (key), nullptr, 10);

        return 0;
    }

    struct Activity
    {
        double cpuNanoseconds = 0.0;   ///< time on a CPU, all threads
        long switches = 0;             ///< context switches, all threads: each is a wake-up or a preemption
    };

    Activity activity (pid_t pid)
    {
        const auto folder = "/proc/" + std::to_string (pid) + "/task";
        Activity total;

        if (auto* dir = opendir (folder.c_str()))
        {
            while (auto* entry = readdir (dir))
            {
                if (entry->d_name[0] == '.')
                    continue;

                const auto task = folder + "/" + entry->d_name;
                total.switches += statusField (task + "/status", "voluntary_ctxt_switches:")
                                + statusField (task + "/status", "nonvoluntary_ctxt_switches:");

                std::ifstream schedstat (task + "/schedstat");
                double onCpu = 0.0;
                schedstat >> onCpu;
                total.cpuNanoseconds += onCpu;
            }

            closedir (dir);
        }

        return total;
    }
}

int main (int argc, char* argv[])
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: %s TITLE_PREFIX SETTLE_SECONDS IDLE_SECONDS PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }

    const std::string prefix = argv[1];
    const auto settleSeconds = std::atof (argv[2]);
    const auto idleSeconds = std::atof (argv[3]);

    XSetErrorHandler (ignoreXError);
    auto* display = XOpenDisplay (nullptr);
    int damageEvent = 0, damageError = 0;

    if (display == nullptr || ! XDamageQueryExtension (display, &damageEvent, &damageError))
    {
        std::fprintf (stderr, "no X display with the Damage extension\n");
        return 1;
    }

    // Every new top-level window is watched from its creation, before it can draw anything.
    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    XSync (display, False);

    const auto start = Clock::now();
    const auto pid = fork();

    if (pid == 0)
    {
        // The program's own lines would mix with the figures.
        if (const auto quiet = open ("/dev/null", O_WRONLY); quiet >= 0)
        {
            dup2 (quiet, STDOUT_FILENO);
            dup2 (quiet, STDERR_FILENO);
        }

        execvp (argv[4], argv + 4);
        std::perror ("exec");
        _exit (127);
    }

    double firstPaint = -1.0, lastPaint = -1.0;
    const auto deadline = start + std::chrono::seconds (30);

    while (Clock::now() < deadline)
    {
        if (firstPaint >= 0.0 && millisecondsSince (start) > firstPaint + settleSeconds * 1000.0)
            break;

        if (XPending (display) == 0)
        {
            std::this_thread::sleep_for (std::chrono::microseconds (500));
            continue;
        }

        XEvent event;
        XNextEvent (display, &event);

        if (event.type == CreateNotify)
        {
            XDamageCreate (display, event.xcreatewindow.window, XDamageReportNonEmpty);
        }
        else if (event.type == damageEvent + XDamageNotify)
        {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&> (event);

            if (isWatched (display, damage.drawable, prefix, pid))
            {
                lastPaint = millisecondsSince (start);

                if (firstPaint < 0.0)
                    firstPaint = lastPaint;
            }

            XDamageSubtract (display, damage.damage, None, None);
        }
    }

    if (firstPaint < 0.0)
    {
        std::fprintf (stderr, "no window titled '%s' painted\n", prefix.c_str());
        kill (pid, SIGKILL);
        return 1;
    }

    const auto before = activity (pid);
    std::this_thread::sleep_for (std::chrono::duration<double> (idleSeconds));
    const auto after = activity (pid);
    const auto rss = statusField ("/proc/" + std::to_string (pid) + "/status", "VmRSS:");

    std::printf ("first_paint_ms=%.1f last_paint_ms=%.1f rss_kib=%ld idle_cpu_ms=%.2f idle_wakeups=%ld\n",
                 firstPaint, lastPaint, rss, (after.cpuNanoseconds - before.cpuNanoseconds) / 1.0e6,
                 after.switches - before.switches);

    kill (pid, SIGTERM);
    int status = 0;
    waitpid (pid, &status, 0);
    XCloseDisplay (display);
    return 0;
}
