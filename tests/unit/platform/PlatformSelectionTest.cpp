#include "unit/TestHelpers.h"
#include "platform/Platform.h"
#include "platform/PlatformSelection.h"
#include "platform/sim/SimulatedKestrola.h"

#include <gtest/gtest.h>
#include <cstdlib>

namespace
{
    /** Sets an environment variable for one test and restores it afterwards. */
    class ScopedEnvironment
    {
    public:
        ScopedEnvironment (const char* n, const char* value) : name (n)
        {
            if (const char* old = std::getenv (n))
                previous = old;

            ::setenv (n, value, 1);
        }

        ~ScopedEnvironment()
        {
            if (previous)
                ::setenv (name, previous->c_str(), 1);
            else
                ::unsetenv (name);
        }

    private:
        const char* name;
        std::optional<std::string> previous;
    };

    bool microphoneListed()
    {
        const AudioObjectPropertyAddress devices { kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0 };
        std::vector<AudioObjectID> ids (16);
        auto size = (uint32_t) (ids.size() * sizeof (AudioObjectID));

        if (Platform::audioObjects().getPropertyData (kAudioObjectSystemObject, devices, size, ids.data()) != kAudioHardwareNoError)
            return false;

        ids.resize (size / sizeof (AudioObjectID));
        return std::find (ids.begin(), ids.end(), SimulatedKestrola::inputDeviceId) != ids.end();
    }
}

TEST (PlatformSelection, TheSimulatedMicrophoneIsTheDefaultAndIsPluggedIn)
{
    ScopedEnvironment backend ("KESTROLA_BACKEND", "");
    ScopedEnvironment attached ("KESTROLA_SIM_ATTACHED", "");

    OutputCapture err (STDERR_FILENO);
    {
        const auto session = startPlatformFromEnvironment();
        EXPECT_TRUE (microphoneListed());
    }
    EXPECT_EQ (err.text(), "");
    EXPECT_FALSE (microphoneListed());
}

TEST (PlatformSelection, AnUnknownBackendIsReportedAndTheSimulatorUsedUnpluggedWhenAsked)
{
    ScopedEnvironment backend ("KESTROLA_BACKEND", "hardware");
    ScopedEnvironment attached ("KESTROLA_SIM_ATTACHED", "0");

    OutputCapture err (STDERR_FILENO);
    const auto session = startPlatformFromEnvironment();
    EXPECT_FALSE (microphoneListed());
    EXPECT_EQ (err.text(), "kestrola: unknown KESTROLA_BACKEND \"hardware\"; using the simulated microphone (sim)\n");
}
