// The framework's timer thread as patched for the panel (cmake/juce): it sleeps while no timer
// runs, and a timer started after such a sleep still waits its whole interval before its first
// call, instead of having the sleep taken off it.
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

        // The framework counts a new timer's interval from the thread's last look, at most
        // 100 ms before the timer started; never from before the sleep.
        EXPECT_GE (timer.calledAfterMs, intervalMs - 100 - 5) << "after " << idleMs << " ms without timers";
    }
}
