#pragma once

#include <juce_events/juce_events.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

/** Runs the message loop until the condition holds or the timeout passes; says whether it held. */
inline bool waitUntil (std::function<bool()> condition, int timeoutMs = 2000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

/** Runs every message posted to the message thread so far: messages run in order, so once a
    marker posted now has run, so has everything posted before it. Says whether it ran in time. */
inline bool runPostedMessages (int timeoutMs = 2000)
{
    auto markerRan = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([markerRan] { *markerRan = true; });
    return waitUntil ([markerRan] { return *markerRan; }, timeoutMs);
}

/** Catches what is written to a standard stream (by fd, e.g. STDOUT_FILENO) between its
    construction and text(), in order; the stream is restored afterwards. */
class OutputCapture
{
public:
    explicit OutputCapture (int streamFd)
        : fd (streamFd), stream (streamFd == 2 ? stderr : stdout)
    {
        std::fflush (stream);
        saved = ::dup (fd);
        ::dup2 (openTarget(), fd);
    }

    ~OutputCapture()
    {
        restore();
    }

    /** Everything written so far; ends the capture. */
    juce::String text()
    {
        restore();
        return file.getFile().loadFileAsString();
    }

private:
    int openTarget()
    {
        target = ::open (file.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        return target;
    }

    void restore()
    {
        if (saved < 0)
            return;

        std::fflush (stream);
        ::dup2 (saved, fd);
        ::close (saved);
        ::close (target);
        saved = -1;
    }

    const int fd;
    std::FILE* const stream;
    juce::TemporaryFile file;
    int saved = -1;
    int target = -1;
};
