#pragma once

#include "platform/FileDescriptor.h"

#include <atomic>
#include <functional>
#include <poll.h>
#include <thread>
#include <vector>

/** A thread of its own that waits on descriptors and hands what became ready to its owner.

    The thread works in rounds. Each round the owner's prepare says what to wait on and for how
    long; the watcher waits for that, for the time to pass or for wake(), and hands the round to
    the owner's handle with the descriptors' revents filled in. prepare and handle both run on
    the watcher's thread, so what they share needs no lock; either ends the thread by returning
    false. wake() is the owner's way to make the thread look again from another thread: to take
    a changed set of descriptors, or work handed over, which the round then shows as woken.

    stop() ends the thread and waits for it; the round in progress finishes first, and a wait
    that stop() ends reaches no handle. The destructor stops.
*/
class DescriptorWatcher
{
public:
    struct Round
    {
        std::vector<pollfd> descriptors;   ///< what to wait on; the wait fills in revents
        int timeoutMs = -1;                ///< the longest wait, -1 for none
        bool woken = false;                ///< wake() was called since the last round's wait

        /** Adds a descriptor to wait on and returns its place in descriptors. */
        size_t watch (int fd, short events);

        /** Shortens the wait to at most ms (negative counts as 0). */
        void waitAtMost (int ms);

        /** The revents of the descriptor at place. */
        short ready (size_t place) const    { return descriptors[place].revents; }
    };

    using Step = std::function<bool (Round&)>;

    /** How stop() waits for the thread. */
    enum class Ending
    {
        join,               ///< a plain join
        handlingMessages    ///< on the message thread, messages keep being handled (see joinHandlingMessages)
    };

    DescriptorWatcher() = default;
    ~DescriptorWatcher();

    /** Starts the thread. False when it could not be set up; nothing runs then. */
    bool start (Step prepare, Step handle, Ending ending = Ending::join);

    /** Ends the current wait; safe from any thread, also from prepare and handle. */
    void wake();

    /** Ends the thread and waits for it; does nothing when it is not running. Not from prepare
        or handle. */
    void stop();

private:
    void run();

    Step prepare, handle;
    Ending ending = Ending::join;
    FileDescriptor wakeFd;
    std::atomic<bool> stopping { false };
    std::thread thread;

    DescriptorWatcher (const DescriptorWatcher&) = delete;
    DescriptorWatcher& operator= (const DescriptorWatcher&) = delete;
};
