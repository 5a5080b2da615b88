#include "platform/PlatformSelection.h"

#include "platform/Platform.h"
#include "platform/sim/SimControlSocket.h"
#include "platform/sim/SimulatedKestrola.h"

#if KESTROLA_HAS_LINUX_BACKEND
 #include "platform/linux/LinuxPlatform.h"
#endif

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

   #if KESTROLA_HAS_LINUX_BACKEND
    class LinuxSession final : public PlatformSession
    {
    private:
        LinuxPlatform platform;
        ScopedPlatform installed { platform };
    };

    constexpr const char* defaultBackend = "linux";
    constexpr const char* defaultDescription = "the real microphone";
   #else
    constexpr const char* defaultBackend = "sim";
    constexpr const char* defaultDescription = "the simulated microphone";
   #endif

    juce::String environment (const char* name)
    {
        return juce::SystemStats::getEnvironmentVariable (name, {});
    }
}

std::unique_ptr<PlatformSession> startPlatformFromEnvironment()
{
    const auto backend = environment ("KESTROLA_BACKEND");

    if (backend.isNotEmpty() && backend != "sim" && backend != defaultBackend)
        std::cerr << "kestrola: unknown KESTROLA_BACKEND \"" << backend << "\"; using " << defaultDescription << " (" << defaultBackend << ")" << std::endl;

   #if KESTROLA_HAS_LINUX_BACKEND
    if (backend != "sim")
        return std::make_unique<LinuxSession>();
   #endif

    return std::make_unique<SimSession> (environment ("KESTROLA_SIM_ATTACHED") != "0", environment ("KESTROLA_SIM_SOCKET"));
}
