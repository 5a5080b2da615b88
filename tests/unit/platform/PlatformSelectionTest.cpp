/*
 * Starts the platform from environment variables and checks which backend answers, how the
 * simulator begins and what is written to the error output. Each test sets its variables first,
 * then captures the error output, then starts a session, and looks at the result through
 * Platform's shared accessors. Sessions often sit in an inner block, so that they have ended
 * before the captured text is compared.
 */
#include "unit/TestHelpers.h"
#include "platform/Platform.h"
#include "platform/PlatformSelection.h"
#include "platform/sim/SimulatedKestrola.h"

#if KESTROLA_HAS_LINUX_BACKEND
 #include "platform/linux/AlsaAudioObjects.h"
#endif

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
            // The old value is copied because setenv may invalidate the pointer from getenv. An
            // empty value still counts as set, so it is remembered too.
            if (const char* old = std::getenv (n))
                previous = old;

            ::setenv (n, value, 1);
        }

        ~ScopedEnvironment()
        {
            // A variable that wasn't set before is removed again, not left empty.
            if (previous)
                ::setenv (name, previous->c_str(), 1);
            else
                ::unsetenv (name);
        }

    private:
        // Kept as a pointer, not copied, so the name must outlive this object; string literals do.
        const char* name;
        std::optional<std::string> previous;
    };

    bool microphoneListed()
    {
        const AudioObjectPropertyAddress devices { kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0 };
        std::vector<AudioObjectID> ids (16);
        // The size goes in as the buffer's capacity in bytes and comes back as the bytes filled.
        // With four-byte ids, 64 goes in for 16 ids, and 8 coming back leaves two.
        auto size = (uint32_t) (ids.size() * sizeof (AudioObjectID));

        if (Platform::audioObjects().getPropertyData (kAudioObjectSystemObject, devices, size, ids.data()) != kAudioHardwareNoError)
            return false;

        ids.resize (size / sizeof (AudioObjectID));
        return std::find (ids.begin(), ids.end(), SimulatedKestrola::inputDeviceId) != ids.end();
    }
}

TEST (PlatformSelection, SimChoosesTheSimulatedMicrophonePluggedIn)
{
    ScopedEnvironment backend ("KESTROLA_BACKEND", "sim");
    ScopedEnvironment attached ("KESTROLA_SIM_ATTACHED", "");

    OutputCapture err (STDERR_FILENO);
    {
        const auto session = startPlatformFromEnvironment();
        EXPECT_TRUE (microphoneListed());
    }
    EXPECT_EQ (err.text(), "");
    // The session ended with the block above, and the simulated microphone must have gone with it.
    EXPECT_FALSE (microphoneListed());
}

TEST (PlatformSelection, TheSimulatorStartsUnpluggedWhenAsked)
{
    ScopedEnvironment backend ("KESTROLA_BACKEND", "sim");
    ScopedEnvironment attached ("KESTROLA_SIM_ATTACHED", "0");

    OutputCapture err (STDERR_FILENO);
    const auto session = startPlatformFromEnvironment();
    EXPECT_FALSE (microphoneListed());
    EXPECT_EQ (err.text(), "");
}

TEST (PlatformSelection, TheSimulatorStartsWithTheSignalAskedFor)
{
    // A magnitude of 0 is silence; -1 stands for the moving signal, which is never silent.
    struct Case { const char* value; float magnitude; const char* complaint; };
    // Levels become magnitudes by 10^(dB / 20): -6 gives 0.501187, while 12 would give about 3.98
    // and is held at 1. "-6dB" is refused although it starts with a number, so the whole text has
    // to be a level. An empty value picks the moving signal without a complaint.
    const Case cases[] {
        { "-200", 0.0f, "" },
        { "-1000", 0.0f, "" },
        { "-6", 0.501187f, "" },
        { "12", 1.0f, "" },
        { "", -1.0f, "" },
        { "quiet", -1.0f, "kestrola: KESTROLA_SIM_SIGNAL \"quiet\" is not a level in dBFS; using the moving signal\n" },
        { "-6dB", -1.0f, "kestrola: KESTROLA_SIM_SIGNAL \"-6dB\" is not a level in dBFS; using the moving signal\n" },
    };

    ScopedEnvironment backend ("KESTROLA_BACKEND", "sim");
    ScopedEnvironment attached ("KESTROLA_SIM_ATTACHED", "");

    for (const auto& c : cases)
    {
        // Made anew for each case, so the variable is restored before the next value is set.
        ScopedEnvironment signal ("KESTROLA_SIM_SIGNAL", c.value);
        OutputCapture err (STDERR_FILENO);
        {
            const auto session = startPlatformFromEnvironment();
            auto& meters = Platform::levelMeters();
            ASSERT_TRUE (meters.openMeters (SimulatedKestrola::inputDeviceId, SimulatedKestrola::outputDeviceId)) << c.value;
            const auto peaks = meters.takePeaks();

            // One setting has to reach both channels of both sides, so all four peaks are checked.
            for (const auto peak : { peaks.input.left, peaks.input.right, peaks.output.left, peaks.output.right })
            {
                if (c.magnitude < 0.0f)
                    EXPECT_GT (peak, 0.0f) << c.value;
                else
                    EXPECT_NEAR (peak, c.magnitude, 1.0e-4f) << c.value;
            }

            meters.closeMeters();
        }
        EXPECT_EQ (err.text(), c.complaint) << c.value;
    }
}

#if KESTROLA_HAS_LINUX_BACKEND
TEST (PlatformSelection, TheRealMicrophoneIsTheDefaultAndAnUnknownBackendIsReported)
{
    struct Case { const char* value; const char* complaint; };
    // An empty value means the default and is not reported. An unknown name gets the same backend,
    // but with a complaint.
    const Case cases[] {
        { "", "" },
        { "linux", "" },
        { "hardware", "kestrola: unknown KESTROLA_BACKEND \"hardware\"; using the real microphone (linux)\n" },
    };

    for (const auto& c : cases)
    {
        ScopedEnvironment backend ("KESTROLA_BACKEND", c.value);
        OutputCapture err (STDERR_FILENO);
        {
            const auto session = startPlatformFromEnvironment();
            // The cast gives null for any other kind of backend, so this checks the type actually
            // in use.
            EXPECT_NE (dynamic_cast<AlsaAudioObjects*> (&Platform::audioObjects()), nullptr) << c.value;
        }
        EXPECT_EQ (err.text(), c.complaint);
    }
}
#endif
