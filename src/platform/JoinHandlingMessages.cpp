/*
 * Joins a thread without stopping message delivery: on the message thread a helper does the
 * blocking join while messages are dispatched in two-millisecond slices until it signals.
 */
#include "platform/JoinHandlingMessages.h"

#include <juce_events/juce_events.h>

void joinHandlingMessages (std::thread& thread)
{
    if (! thread.joinable())
        return;

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || ! messageManager->isThisTheMessageThread())
    {
        thread.join();
        return;
    }

    juce::WaitableEvent ended;
    std::thread waiter ([&thread, &ended] { thread.join(); ended.signal(); });

    while (! ended.wait (0))
        messageManager->runDispatchLoopUntil (2);

    // The helper uses ended and the caller's thread by reference, so it must finish before this
    // returns.
    waiter.join();
}
