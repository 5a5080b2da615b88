#include "platform/PlatformSelection.h"

#include "platform/Platform.h"
#include "platform/sim/SimulatedKestrola.h"

#include <iostream>

namespace
{
    class SimSession final : public PlatformSession
    {
    public:
        explicit SimSession (bool attached)
            : sim (attached)
        {
        }

    private:
        SimulatedKestrola sim;
        ScopedPlatform installed { sim };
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

    return std::make_unique<SimSession> (environment ("KESTROLA_SIM_ATTACHED") != "0");
}
