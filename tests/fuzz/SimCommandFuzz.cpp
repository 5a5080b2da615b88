// A command line to the simulated microphone, as any process of the user may send it to the
// control socket.

#include "platform/sim/SimCommands.h"
#include "platform/Platform.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <cstring>

namespace
{
    struct Simulator
    {
        juce::ScopedJuceInitialiser_GUI framework;
        SimulatedKestrola sim;
    };

    Simulator* simulator = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    simulator = new Simulator();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);

    // The socket hands on one line of text without NUL, as this does.
    if (std::memchr (text, 0, size) != nullptr || std::memchr (text, '\n', size) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return 0;

    const auto reply = runSimCommand (simulator->sim, juce::String::fromUTF8 (text, (int) size));

    if (reply.isEmpty() || reply.containsChar ('\n'))
        std::abort();

    // What the simulator posts to the message thread is delivered, as the panel's loop would.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    return 0;
}
