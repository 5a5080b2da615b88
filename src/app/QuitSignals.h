#pragma once

#include <functional>

/** SIGTERM and SIGHUP (what a logout, `systemctl --user stop` or a closed terminal sends) end the
    program the way its close button does, so that what a close stores is stored; the process
    then ends by the same signal, as whoever sent it expects. */
namespace QuitSignals
{
    /** Catches the signals from now on; a caught signal waits for the message loop. Call while
        the program has one thread. */
    void catchSignals();

    /** Runs quit on the message thread once a caught signal is seen there (at once for one
        caught before this call). */
    void deliverTo (std::function<void()> quit);

    /** Stops delivering; call before the message loop goes. */
    void stopDelivering();

    /** The first signal caught, or 0. */
    int caught();

    /** Ends the process by the signal caught, as it would have ended without the handler. */
    [[noreturn]] void endBy (int signal);
}
