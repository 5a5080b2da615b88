/*
 * Turns SIGTERM and SIGHUP into a quit on the message loop, while keeping the signal so that the
 * process can still end by it. The handler writes to a pipe whose other end the loop watches.
 * catchSignals must come before deliverTo, which does nothing without the pipe.
 */
#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    std::atomic<int> firstSignal { 0 };
    int pipeFds[2] { -1, -1 };

    void onSignal (int signal)
    {
        const auto savedErrno = errno;
        int expected = 0;
        // Only the first signal replaces the 0, so a later one does not change what caught
        // returns.
        firstSignal.compare_exchange_strong (expected, signal);

        // Only what is safe in a signal handler: one byte to the message loop's pipe.
        const char byte = (char) signal;
        [[maybe_unused]] const auto written = ::write (pipeFds[1], &byte, 1);
        errno = savedErrno;
    }
}

void QuitSignals::catchSignals()
{
    // Without a pipe no handler is set, and the signals keep their existing action.
    if (pipeFds[0] >= 0 || ::pipe2 (pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (const auto signal : { SIGTERM, SIGHUP })
        ::sigaction (signal, &action, nullptr);
}

void QuitSignals::deliverTo (std::function<void()> quit)
{
    if (pipeFds[0] < 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (pipeFds[0], [quit = std::move (quit)] (int fd)
    {
        char bytes[16];

        // Empties the pipe, or the loop would find it readable again; several waiting signals make
        // one quit.
        while (::read (fd, bytes, sizeof (bytes)) > 0)
        {
        }

        quit();
    });
}

void QuitSignals::stopDelivering()
{
    if (pipeFds[0] >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (pipeFds[0]);
}

int QuitSignals::caught()
{
    return firstSignal.load();
}

void QuitSignals::endBy (int signal)
{
    std::signal (signal, SIG_DFL);
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, signal);
    ::pthread_sigmask (SIG_UNBLOCK, &set, nullptr);
    std::raise (signal);
    // Reached only if the raise did not end the process: SIGTERM, 15, then gives status 143.
    std::_Exit (128 + signal);
}
