/*
 * Runs the owner's prepare and handle in turn on one thread, with a poll between them. An eventfd
 * polled beside the owner's descriptors lets other threads end the wait, both for wake() and for
 * stop().
 */
#include "platform/DescriptorWatcher.h"

#include "platform/JoinHandlingMessages.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>

size_t DescriptorWatcher::Round::watch (int fd, short events)
{
    descriptors.push_back ({ fd, events, 0 });
    return descriptors.size() - 1;
}

void DescriptorWatcher::Round::waitAtMost (int ms)
{
    ms = std::max (0, ms);
    // From -1, limits of 500 and then 200 give 200; a later 300 changes nothing.
    timeoutMs = timeoutMs < 0 ? ms : std::min (timeoutMs, ms);
}

DescriptorWatcher::~DescriptorWatcher()
{
    stop();
}

bool DescriptorWatcher::start (Step prepareStep, Step handleStep, Ending howToEnd)
{
    // A thread that ended by itself stays joinable, so stop() must come before another start.
    if (thread.joinable())
        return false;

    wakeFd.reset (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK));

    if (! wakeFd.isValid())
        return false;

    prepare = std::move (prepareStep);
    handle = std::move (handleStep);
    ending = howToEnd;
    stopping = false;
    thread = std::thread ([this] { run(); });
    return true;
}

void DescriptorWatcher::wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (wakeFd.get(), &one, sizeof (one));
}

void DescriptorWatcher::stop()
{
    if (! thread.joinable())
        return;

    // Set before the wake, so that the woken thread sees it.
    stopping = true;
    wake();

    if (ending == Ending::handlingMessages)
        joinHandlingMessages (thread);
    else
        thread.join();
}

void DescriptorWatcher::run()
{
    std::vector<pollfd> waitedOn;

    while (! stopping)
    {
        Round round;

        if (! prepare (round))
            return;

        // The wake descriptor takes place 0, which puts the owner's place i at i + 1.
        waitedOn.assign (1, { wakeFd.get(), POLLIN, 0 });
        waitedOn.insert (waitedOn.end(), round.descriptors.begin(), round.descriptors.end());

        if (::poll (waitedOn.data(), (nfds_t) waitedOn.size(), round.timeoutMs) < 0)
        {
            if (errno == EINTR)
                continue;

            return;
        }

        if (waitedOn[0].revents != 0)
        {
            uint64_t count = 0;
            // Reading resets the counter; left unread, it would end each later poll at once.
            // Several wakes before it count as one.
            [[maybe_unused]] const auto read = ::read (wakeFd.get(), &count, sizeof (count));
            round.woken = true;
        }

        if (stopping)
            return;

        for (size_t i = 0; i < round.descriptors.size(); ++i)
            round.descriptors[i].revents = waitedOn[i + 1].revents;

        if (! handle (round))
            return;
    }
}
