#include "platform/PlatformSelection.h"

#include "platform/Platform.h"
#include "platform/sim/SimControlSocket.h"
#include "platform/sim/SimulatedKestrola.h"

#include <iostream>

namespace
{
    class SimSession final : public PlatformSession
    {
    public:
        SimSession (bool attached, const juce::String& socketPath)
            : sim (attached)
        {
            if (socketPath.isEmpty())
                return;

            commands = std::make_unique<SimControlSocket> (sim, juce::File::getCurrentWorkingDirectory().getChildFile (socketPath));

            if (! commands->isListening())
                std::cerr << "kestrola: not listening for simulator commands at " << socketPath << ": " << commands->getError() << std::endl;
        }

    private:
        SimulatedKestrola sim;
        ScopedPlatform installed { sim };
        std::unique_ptr<SimControlSocket> commands;
    };

    juce::String environment (const char* name)
    {
        return juce::SystemStats::getEnvironmentVariable (name, {});
    }
}

std::unique_ptr<PlatformSession> startPlatformFromEnvironment()
{
    const auto backend = environment ("KESTROLA_BACKEND");

    if (backend.isNotEmpty() && backend != "sim")
        std::cerr << "kestrola: unknown KESTROLA_BACKEND \"" << backend << "\"; using the simulated microphone (sim)" << std::endl;

    return std::make_unique<SimSession> (environment ("KESTROLA_SIM_ATTACHED") != "0", environment ("KESTROLA_SIM_SOCKET"));
}
