#include "platform/PlatformSelection.h"

#include "platform/Platform.h"
#include "platform/sim/SimControlSocket.h"
#include "platform/sim/SimulatedKestrola.h"

#if KESTROLA_HAS_LINUX_BACKEND
 #include "platform/linux/LinuxPlatform.h"
#endif

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace
{
    class SimSession final : public PlatformSession
    {
    public:
        SimSession (bool attached, int microphones, const juce::String& socketPath, std::optional<float> signalDb)
            : sim (attached, microphones)
        {
            if (signalDb)
                for (int microphone = 0; microphone < sim.getMicrophoneCount(); ++microphone)
                    for (auto side : { SimulatedKestrola::Side::input, SimulatedKestrola::Side::output })
                        sim.setSignal (side, *signalDb, *signalDb, microphone);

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

    /** The steady peak (dBFS) the simulated microphone starts with on every channel, or none for
        its moving signal. A value that is not a number is reported and the moving signal kept. */
    std::optional<float> startingSignal()
    {
        const auto text = environment ("KESTROLA_SIM_SIGNAL").trim();

        if (text.isEmpty())
            return std::nullopt;

        const auto utf8 = text.toStdString();
        char* end = nullptr;
        const auto decibels = std::strtof (utf8.c_str(), &end);

        if (end == utf8.c_str() || *end != '\0' || ! std::isfinite (decibels))
        {
            std::cerr << "kestrola: KESTROLA_SIM_SIGNAL \"" << text << "\" is not a level in dBFS; using the moving signal" << std::endl;
            return std::nullopt;
        }

        return juce::jlimit (-200.0f, 0.0f, decibels);
    }

    /** How many simulated microphones there are: 1 unless told otherwise; a value that is not a
        count the simulator holds is reported and 1 kept. */
    int simulatedMicrophones()
    {
        const auto text = environment ("KESTROLA_SIM_MICROPHONES").trim();

        if (text.isEmpty())
            return 1;

        const auto count = text.getIntValue();

        if (! text.containsOnly ("0123456789") || count < 1 || count > SimulatedKestrola::maxMicrophones)
        {
            std::cerr << "kestrola: KESTROLA_SIM_MICROPHONES \"" << text << "\" is not a number from 1 to "
                      << SimulatedKestrola::maxMicrophones << "; simulating one microphone" << std::endl;
            return 1;
        }

        return count;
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

    return std::make_unique<SimSession> (environment ("KESTROLA_SIM_ATTACHED") != "0", simulatedMicrophones(), environment ("KESTROLA_SIM_SOCKET"),
                                         startingSignal());
}
