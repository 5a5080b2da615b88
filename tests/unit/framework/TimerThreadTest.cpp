// The framework's timer thread as patched for the panel (cmake/juce): it sleeps while no timer
// runs and looks only once a second while only long timers run, and a timer started or restarted
// in such a sleep still waits its whole interval before its first call, instead of having the
// time since the thread's last look taken off it.
#include "unit/TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
    class FirstCall : public juce::Timer
    {
    public:
        ~FirstCall() override       { stopTimer(); }

        void start (int intervalMs)
        {
            startedAt = juce::Time::getMillisecondCounterHiRes();
            startTimer (intervalMs);
        }

        bool called() const noexcept   { return calledAfterMs >= 0.0; }

        double calledAfterMs = -1.0;

    private:
        void timerCallback() override
        {
            stopTimer();
            calledAfterMs = juce::Time::getMillisecondCounterHiRes() - startedAt;
        }

        double startedAt = 0.0;
    };
}

TEST (TimerThread, ATimerStartedAfterTheThreadSleptWaitsItsWholeInterval)
{
    // The thread exists (it is made with the first timer) and then has no timer for a while.
    {
        FirstCall warmUp;
        warmUp.start (1);
        ASSERT_TRUE (waitUntil ([&] { return warmUp.calledAfterMs >= 0.0; }, 5000));
    }

    for (const auto idleMs : { 300, 1200 })
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (idleMs);

        constexpr int intervalMs = 500;
        FirstCall timer;
        timer.start (intervalMs);
        ASSERT_TRUE (waitUntil ([&] { return timer.calledAfterMs >= 0.0; }, 10000)) << "the timer was never called";

        // The millisecond counter the framework counts with is whole milliseconds.
        EXPECT_GE (timer.calledAfterMs, intervalMs - 1) << "after " << idleMs << " ms without timers";
    }
}

namespace
{
    /** A second-long timer, as every window's activity check is: while only it runs, the thread
        looks once a second. */
    class LongTimer : public juce::Timer
    {
    public:
        LongTimer()                  { startTimer (2000); }
        ~LongTimer() override        { stopTimer(); }
        void timerCallback() override {}
    };

    void quietFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // Whole milliseconds: a call may come up to one before its interval by the high-resolution clock.
    constexpr double counterResolutionMs = 1.0;
}

TEST (TimerThread, AShortTimerStartedWhileOnlyALongOneRunsWaitsItsWholeInterval)
{
    const LongTimer activityCheck;

    // Late in the thread's second-long wait, early in it, and again after a call.
    for (const auto quietMs : { 700, 150, 900 })
    {
        quietFor (quietMs);
        FirstCall refresh;
        refresh.start (50);
        ASSERT_TRUE (waitUntil ([&] { return refresh.called(); }, 5000)) << "the timer was never called";
        EXPECT_GE (refresh.calledAfterMs, 50.0 - counterResolutionMs) << "started " << quietMs << " ms into a quiet spell";
    }
}

TEST (TimerThread, ARestartedTimerCountsItsIntervalFromTheRestart)
{
    const LongTimer activityCheck;

    // Restarted before it was due, with a shorter interval or the same one, as the edit hold is
    // on every move of a drag.
    struct Case { int firstMs, afterMs, restartMs; };

    for (const auto& c : { Case { 400, 250, 60 }, Case { 400, 300, 400 } })
    {
        quietFor (300);
        FirstCall hold;
        hold.start (c.firstMs);
        quietFor (c.afterMs);
        ASSERT_FALSE (hold.called());

        hold.start (c.restartMs);
        ASSERT_TRUE (waitUntil ([&] { return hold.called(); }, 5000));
        EXPECT_GE (hold.calledAfterMs, c.restartMs - counterResolutionMs) << c.firstMs << " ms restarted as " << c.restartMs;
    }
}

TEST (TimerThread, TimersOfDifferentLengthsStartedAtDifferentMomentsEachKeepTheirOwnTime)
{
    const LongTimer activityCheck;
    quietFor (400);

    FirstCall first, second, third;
    first.start (300);
    quietFor (120);
    second.start (50);
    quietFor (20);
    third.start (200);

    ASSERT_TRUE (waitUntil ([&] { return first.called() && second.called() && third.called(); }, 5000));
    EXPECT_GE (first.calledAfterMs, 300.0 - counterResolutionMs);
    EXPECT_GE (second.calledAfterMs, 50.0 - counterResolutionMs);
    EXPECT_GE (third.calledAfterMs, 200.0 - counterResolutionMs);
}
