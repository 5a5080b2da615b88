/*  How soon a window shows what happened, as a user sees it: the time from an event to the
    window's next paint of the place that shows it, seen through the X Damage extension (the
    program's own drawing; the framework's windows have no background for the server to paint).

    usage:
      kestrola-paint-latency change WINDOW X Y W H COMMAND [ARGUMENTS...]
          runs the command (a change made elsewhere) and prints the milliseconds from its start
          until the window paints over the rectangle X Y W H (window coordinates)
      kestrola-paint-latency drag WINDOW X Y STEPS STEP_MS
          presses the first button at X Y in the window, moves the pointer up by three pixels
          STEPS times, STEP_MS apart, and lets go; prints each move's milliseconds until the
          window's next paint

    Prints one line of key=value pairs: latency_ms for a change; median_ms, max_ms and missed
    (moves that brought no paint within half a second) for a drag.
*/

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    struct Area
    {
        int x = 0, y = 0, w = 0, h = 0;

        bool overlaps (const XRectangle& r) const
        {
            return r.x < x + w && x < r.x + r.width && r.y < y + h && y < r.y + r.height;
        }
    };

    double millisecondsBetween (Clock::time_point a, Clock::time_point b)
    {
        return std::chrono::duration<double, std::milli> (b - a).count();
    }

    class Watch
    {
    public:
        Watch (Display* d, Window w) : display (d), window (w)
        {
            XDamageQueryExtension (display, &damageEvent, &damageError);
            damage = XDamageCreate (display, window, XDamageReportRawRectangles);
            XSync (display, False);
            drain();
        }

        ~Watch()
        {
            XDamageDestroy (display, damage);
        }

        /** Forgets the paints so far. */
        void drain()
        {
            XSync (display, False);

            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
            }
        }

        /** Waits until the window paints over the area (any paint when the area is empty), up to
            the deadline; the time of that paint, if any. */
        bool waitForPaint (const Area& area, Clock::time_point deadline, Clock::time_point& when)
        {
            while (Clock::now() < deadline)
            {
                if (XPending (display) == 0)
                {
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                    continue;
                }

                XEvent event;
                XNextEvent (display, &event);

                if (event.type != damageEvent + XDamageNotify)
                    continue;

                const auto& notify = reinterpret_cast<const XDamageNotifyEvent&> (event);

                if (area.w == 0 || area.overlaps (notify.area))
                {
                    when = Clock::now();
                    return true;
                }
            }

            return false;
        }

    private:
        Display* display;
        Window window;
        Damage damage = 0;
        int damageEvent = 0, damageError = 0;
    };

    int change (Display* display, Window window, const Area& area, char** command)
    {
        Watch watch (display, window);
        const auto start = Clock::now();
        const auto pid = fork();

        if (pid == 0)
        {
            if (const auto quiet = open ("/dev/null", O_WRONLY); quiet >= 0)
                dup2 (quiet, STDOUT_FILENO);

            execvp (command[0], command);
            _exit (127);
        }

        Clock::time_point painted;
        const auto seen = watch.waitForPaint (area, start + std::chrono::seconds (5), painted);
        int status = 0;
        waitpid (pid, &status, 0);

        if (! seen)
        {
            std::fprintf (stderr, "the window did not paint the area within 5 s\n");
            return 1;
        }

        std::printf ("latency_ms=%.2f\n", millisecondsBetween (start, painted));
        return 0;
    }

    int drag (Display* display, Window window, int x, int y, int steps, int stepMs)
    {
        Window child = 0;
        int rootX = 0, rootY = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);

        XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
        XSync (display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XSync (display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));

        Watch watch (display, window);
        std::vector<double> latencies;
        int missed = 0;

        for (int step = 1; step <= steps; ++step)
        {
            watch.drain();
            const auto start = Clock::now();
            XTestFakeMotionEvent (display, -1, rootX, rootY - 3 * step, CurrentTime);
            XFlush (display);

            Clock::time_point painted;

            if (watch.waitForPaint ({}, start + std::chrono::milliseconds (500), painted))
                latencies.push_back (millisecondsBetween (start, painted));
            else
                ++missed;

            std::this_thread::sleep_until (start + std::chrono::milliseconds (stepMs));
        }

        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);

        if (latencies.empty())
        {
            std::fprintf (stderr, "no move brought a paint\n");
            return 1;
        }

        std::sort (latencies.begin(), latencies.end());
        std::printf ("median_ms=%.2f max_ms=%.2f missed=%d\n", latencies[latencies.size() / 2], latencies.back(), missed);
        return 0;
    }
}

int main (int argc, char* argv[])
{
    const bool isChange = argc >= 8 && std::string_view (argv[1]) == "change";
    const bool isDrag = argc == 7 && std::string_view (argv[1]) == "drag";

    if (! isChange && ! isDrag)
    {
        std::fprintf (stderr, "usage: %s change WINDOW X Y W H COMMAND [ARGUMENTS...]\n"
                              "       %s drag WINDOW X Y STEPS STEP_MS\n", argv[0], argv[0]);
        return 2;
    }

    auto* display = XOpenDisplay (nullptr);
    int damageEvent = 0, damageError = 0, xtestEvent = 0, xtestError = 0, major = 0, minor = 0;

    if (display == nullptr || ! XDamageQueryExtension (display, &damageEvent, &damageError)
        || ! XTestQueryExtension (display, &xtestEvent, &xtestError, &major, &minor))
    {
        std::fprintf (stderr, "no X display with the Damage and XTEST extensions\n");
        return 1;
    }

    const auto window = (Window) std::strtoul (argv[2], nullptr, 0);
    const auto result = isChange ? change (display, window, { std::atoi (argv[3]), std::atoi (argv[4]), std::atoi (argv[5]), std::atoi (argv[6]) }, argv + 7)
                                 : drag (display, window, std::atoi (argv[3]), std::atoi (argv[4]), std::atoi (argv[5]), std::atoi (argv[6]));
    XCloseDisplay (display);
    return result;
}
