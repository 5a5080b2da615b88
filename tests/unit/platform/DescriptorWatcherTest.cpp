/*
 * Checks with real pipes that a FileDescriptor closes what it owns exactly when it should, and
 * that a DescriptorWatcher runs its rounds on a thread of its own. In each round a first step
 * names what to wait for and for how long, and a second step handles the outcome; false from
 * either ends the thread. The steps record what happened in Seen or in atomics, which the test's
 * thread polls before it calls stop().
 */
#include "unit/TestHelpers.h"

#include "platform/DescriptorWatcher.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <mutex>

namespace
{
    /** A pipe whose ends close themselves. */
    struct Pipe
    {
        // The ends are non-blocking so that a handler can read until the pipe is empty: the last
        // read fails instead of holding the thread. A failed pipe2 is reported with EXPECT, as
        // GoogleTest's ASSERT macros cannot be used in a constructor.
        Pipe()
        {
            int fds[2] { -1, -1 };
            EXPECT_EQ (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK), 0);
            readEnd.reset (fds[0]);
            writeEnd.reset (fds[1]);
        }

        void send (char c) const
        {
            // A failed ASSERT leaves only send(), so the calling test carries on.
            ASSERT_EQ (::write (writeEnd.get(), &c, 1), 1);
        }

        FileDescriptor readEnd, writeEnd;
    };

    /** What the watcher's thread saw, read from the test's thread. */
    struct Seen
    {
        std::mutex lock;
        std::string bytes;
        int wakes = 0;
        int timeouts = 0;
        int rounds = 0;

        // Runs the reader under the lock and returns its result by value, so a string is copied
        // before the lock is released. Don't lock again inside the reader, because std::mutex is
        // not recursive.
        template <typename Read>
        auto read (Read&& reader)
        {
            const std::scoped_lock guard (lock);
            return reader (*this);
        }
    };

    // F_GETFD fails on a closed descriptor and changes nothing on an open one. The answer holds
    // only while nothing else opens a descriptor, since the system reuses freed numbers.
    bool isOpen (int fd)
    {
        return ::fcntl (fd, F_GETFD) != -1;
    }
}

TEST (FileDescriptorTest, ClosesOnceWhenItsOwnerLetsGo)
{
    int fds[2];
    ASSERT_EQ (::pipe2 (fds, O_CLOEXEC), 0);
    ::close (fds[1]);

    {
        FileDescriptor first (fds[0]);
        FileDescriptor second (std::move (first));
        EXPECT_FALSE (first.isValid());
        EXPECT_EQ (second.get(), fds[0]);

        FileDescriptor third;
        // Ownership has passed from first to second to third, so the end of this block closes the
        // descriptor through third alone.
        third = std::move (second);
        EXPECT_TRUE (isOpen (fds[0])) << "moving hands the descriptor on without closing it";
    }

    EXPECT_FALSE (isOpen (fds[0]));

    ASSERT_EQ (::pipe2 (fds, O_CLOEXEC), 0);
    FileDescriptor kept (fds[0]);
    // After release() kept owns nothing, so the next reset closes nothing and only takes over the
    // write end. The reset without an argument then closes that one.
    const auto released = kept.release();
    kept.reset (fds[1]);
    EXPECT_TRUE (isOpen (released)) << "a released descriptor is the caller's";
    kept.reset();
    EXPECT_FALSE (isOpen (fds[1]));
    ::close (released);
}

TEST (DescriptorWatcherTest, HandsOverWhatBecameReadyAndWhatWokeIt)
{
    // Locals are destroyed in reverse order, so the watcher goes before the pipe and the record
    // that its steps refer to.
    Pipe pipe;
    Seen seen;
    DescriptorWatcher watcher;

    ASSERT_TRUE (watcher.start ([&] (DescriptorWatcher::Round& round)
                                {
                                    // The descriptor is named again in every round; as the first
                                    // one watched it is ready (0) in the second step.
                                    round.watch (pipe.readEnd.get(), POLLIN);
                                    return true;
                                },
                                [&] (DescriptorWatcher::Round& round)
                                {
                                    const std::scoped_lock guard (seen.lock);

                                    if ((round.ready (0) & POLLIN) != 0)
                                    {
                                        char c = 0;

                                        // Empties the pipe, so it doesn't matter whether 'a' and
                                        // 'b' arrive in one round or two: both give "ab".
                                        while (::read (pipe.readEnd.get(), &c, 1) == 1)
                                            seen.bytes += c;
                                    }

                                    seen.wakes += round.woken ? 1 : 0;
                                    return true;
                                }));

    pipe.send ('a');
    pipe.send ('b');
    EXPECT_TRUE (waitUntil ([&] { return seen.read ([] (Seen& s) { return s.bytes; }) == "ab"; }));

    watcher.wake();
    EXPECT_TRUE (waitUntil ([&] { return seen.read ([] (Seen& s) { return s.wakes; }) >= 1; }));

    // Sent after the wake to show that being woken doesn't end the rounds or lose the watch.
    pipe.send ('c');
    EXPECT_TRUE (waitUntil ([&] { return seen.read ([] (Seen& s) { return s.bytes; }) == "abc"; }));

    watcher.stop();
    pipe.send ('d');
    EXPECT_EQ (seen.read ([] (Seen& s) { return s.bytes; }), "abc") << "nothing is handled once stopped";
}

TEST (DescriptorWatcherTest, AWaitEndsAtItsTimeoutAndEitherStepEndsTheThread)
{
    Seen seen;
    DescriptorWatcher watcher;

    // Nothing to wait on but the time: each round ends at its timeout, and the third stops.
    ASSERT_TRUE (watcher.start ([&] (DescriptorWatcher::Round& round)
                                {
                                    round.waitAtMost (5);
                                    round.waitAtMost (50);
                                    EXPECT_EQ (round.timeoutMs, 5) << "the shorter wait wins";
                                    return true;
                                },
                                [&] (DescriptorWatcher::Round& round)
                                {
                                    const std::scoped_lock guard (seen.lock);
                                    seen.timeouts += round.woken ? 0 : 1;
                                    // The first two timeouts return true (1 < 3, 2 < 3); the third
                                    // returns false and ends the thread.
                                    return seen.timeouts < 3;
                                }));

    EXPECT_TRUE (waitUntil ([&] { return seen.read ([] (Seen& s) { return s.timeouts; }) == 3; }));
    watcher.wake();
    watcher.stop();
    EXPECT_EQ (seen.read ([] (Seen& s) { return s.timeouts; }), 3) << "a false from handle ended the rounds";

    // A false from prepare ends the thread before any wait.
    DescriptorWatcher refusing;
    ASSERT_TRUE (refusing.start ([&] (DescriptorWatcher::Round&)
                                 {
                                     const std::scoped_lock guard (seen.lock);
                                     ++seen.rounds;
                                     return false;
                                 },
                                 [&] (DescriptorWatcher::Round&)
                                 {
                                     ADD_FAILURE() << "no round was waited for";
                                     return true;
                                 }));
    // Waits for the first step to have run before stopping, so that stop() can't get in ahead of
    // it.
    EXPECT_TRUE (waitUntil ([&] { return seen.read ([] (Seen& s) { return s.rounds; }) == 1; }));
    refusing.stop();
    EXPECT_EQ (seen.read ([] (Seen& s) { return s.rounds; }), 1) << "no second round";
}

TEST (DescriptorWatcherTest, StoppingOnTheMessageThreadLetsAWaitingStepFinish)
{
    // The handle waits for the message thread, as a listener taking the message-manager lock
    // does; a plain join on the message thread would never return.
    Pipe pipe;
    // Atomic because the watcher's thread writes them while the test's thread reads them.
    std::atomic<bool> entered { false }, handled { false };
    DescriptorWatcher watcher;

    ASSERT_TRUE (watcher.start ([&] (DescriptorWatcher::Round& round)
                                {
                                    round.watch (pipe.readEnd.get(), POLLIN);
                                    return true;
                                },
                                [&] (DescriptorWatcher::Round& round)
                                {
                                    if ((round.ready (0) & POLLIN) != 0)
                                    {
                                        // Set before asking for the lock, so the test knows the
                                        // step has begun and is about to wait.
                                        entered = true;
                                        const juce::MessageManagerLock messageThread;
                                        char c = 0;
                                        [[maybe_unused]] const auto got = ::read (pipe.readEnd.get(), &c, 1);
                                        handled = true;
                                    }

                                    return true;
                                },
                                DescriptorWatcher::Ending::handlingMessages));

    pipe.send ('x');

    // Without handling messages here, so that the step is left waiting for this thread.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (! entered && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);

    ASSERT_TRUE (entered);
    // Ending::handlingMessages lets stop() serve the lock request while it waits. The step can
    // then take the lock, read its byte and set handled before stop() returns.
    watcher.stop();
    EXPECT_TRUE (handled);
}
