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
        // The order matters: members are destroyed from last to first, so the command socket goes
        // before the simulator it refers to.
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

    // An unset variable gives an empty string, so unset and empty settings are treated alike.
    juce::String environment (const char* name)
    {
        return juce::SystemStats::getEnvironmentVariable (name, {});
    }

    /** What the environment asks of the backend, and the first of its variables that could not
        be used, said as the line to print (empty when every one could). */
    struct Choice
    {
        bool simulated = false;
        int microphones = 1;
        std::optional<float> signalDb;
        juce::String error;
    };

    /** The steady peak (dBFS) the simulated microphone starts with on every channel, or none for
        its moving signal; false when the text is no level. */
    bool readStartingSignal (const juce::String& text, std::optional<float>& signalDb)
    {
        if (text.isEmpty())
            return true;

        const auto utf8 = text.toStdString();
        char* end = nullptr;
        const auto decibels = std::strtof (utf8.c_str(), &end);

        if (end == utf8.c_str() || *end != '\0' || ! std::isfinite (decibels))
            return false;

        signalDb = juce::jlimit (-200.0f, 0.0f, decibels);
        return true;
    }

    Choice readChoice()
    {
        Choice choice;
        const auto backend = environment ("KESTROLA_BACKEND");
        choice.simulated = backend.isEmpty() ? juce::String (defaultBackend) == "sim" : backend == "sim";

        // A value that cannot be used is refused rather than replaced by the default: a panel
        // on the other microphone than the one asked for, or with another number of simulated
        // ones, would look as if it were what was asked.
        if (backend.isNotEmpty() && backend != "sim" && backend != defaultBackend)
        {
            choice.error = "kestrola: unknown KESTROLA_BACKEND \"" + backend + "\"; it is sim (the simulated microphone)"
                         + (juce::String (defaultBackend) == "sim" ? juce::String() : juce::String (" or ") + defaultBackend + " (" + defaultDescription + ")")
                         + ", or unset for " + defaultBackend + ".";
            return choice;
        }

        if (! choice.simulated)
            return choice;

        if (const auto text = environment ("KESTROLA_SIM_MICROPHONES").trim(); text.isNotEmpty())
        {
            choice.microphones = text.getIntValue();

            if (! text.containsOnly ("0123456789") || choice.microphones < 1 || choice.microphones > SimulatedKestrola::maxMicrophones)
            {
                choice.error = "kestrola: KESTROLA_SIM_MICROPHONES \"" + text + "\" is not a number from 1 to "
                             + juce::String (SimulatedKestrola::maxMicrophones) + ".";
                return choice;
            }
        }

        if (const auto text = environment ("KESTROLA_SIM_SIGNAL").trim(); ! readStartingSignal (text, choice.signalDb))
            choice.error = "kestrola: KESTROLA_SIM_SIGNAL \"" + text + "\" is not a level in dBFS.";

        return choice;
    }
}

juce::String platformEnvironmentError()
{
    return readChoice().error;
}

std::unique_ptr<PlatformSession> startPlatformFromEnvironment()
{
    const auto choice = readChoice();
    jassert (choice.error.isEmpty());

   #if KESTROLA_HAS_LINUX_BACKEND
    if (! choice.simulated)
        return std::make_unique<LinuxSession>();
   #endif

    return std::make_unique<SimSession> (environment ("KESTROLA_SIM_ATTACHED") != "0", choice.microphones, environment ("KESTROLA_SIM_SOCKET"),
                                         choice.signalDb);
}
