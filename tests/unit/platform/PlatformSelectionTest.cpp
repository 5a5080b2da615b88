/*
 * Starts the platform from environment variables and checks which backend results, what reaches
 * stderr and which values are refused. A test first sets its variables through scoped guards, then
 * either asks platformEnvironmentError for a verdict or holds the session from
 * startPlatformFromEnvironment while it looks at the global Platform accessors. The guards must
 * come before the session, because starting reads the environment. As locals die in reverse order,
 * the session also ends before the variables are restored.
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
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid once the variable changes. Passing "" leaves the variable set but empty,
        // which is not the same as unset.
        ScopedEnvironment (const char* n, const char* value) : name (n)
        {
            if (const char* old = std::getenv (n))
                previous = old;

            ::setenv (n, value, 1);
        }

        // A variable that did not exist before is removed again, so later tests do not find it set
        // to an empty string.
        ~ScopedEnvironment()
        {
            if (previous)
                ::setenv (name, previous->c_str(), 1);
            else
                ::unsetenv (name);
        }

    private:
        // Only the pointer is kept, so the name must outlive the guard; the tests pass string
        // literals.
        const char* name;
        // Holds no value when the variable was unset, which keeps that case apart from one set to
        // "".
        std::optional<std::string> previous;
    };

    // Asks whichever platform is current for its device list and looks for the simulated input
    // device in it. A failed query counts as not listed.
    bool microphoneListed()
    {
        const AudioObjectPropertyAddress devices { kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0 };
        std::vector<AudioObjectID> ids (16);
        // Goes in as the room available in bytes and comes back as the bytes filled in. With three
        // devices of 4 bytes each it returns as 12, and the resize below keeps 3 ids.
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
        // The inner block ends the session before the last check, which shows that the simulated
        // microphone leaves the global device list together with its session.
        const auto session = startPlatformFromEnvironment();
        EXPECT_TRUE (microphoneListed());
    }
    EXPECT_EQ (err.text(), "");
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
    struct Case { const char* value; float magnitude; };
    // A level in dBFS becomes a magnitude of 10^(dB/20): -6 gives 0.501187, and -200 gives 1e-10,
    // which is 0 within the tolerance used below. A level above full scale, such as 12, is
    // expected to read as 1.
    const Case cases[] {
        { "-200", 0.0f },
        { "-1000", 0.0f },
        { "-6", 0.501187f },
        { "12", 1.0f },
        { "", -1.0f },
    };

    ScopedEnvironment backend ("KESTROLA_BACKEND", "sim");
    ScopedEnvironment attached ("KESTROLA_SIM_ATTACHED", "");

    for (const auto& c : cases)
    {
        ScopedEnvironment signal ("KESTROLA_SIM_SIGNAL", c.value);
        EXPECT_EQ (platformEnvironmentError(), "") << c.value;
        OutputCapture err (STDERR_FILENO);
        {
            const auto session = startPlatformFromEnvironment();
            auto& meters = Platform::levelMeters();
            // A failed assertion returns from the whole test here; the session and the guards
            // still clean up as they go out of scope.
            ASSERT_TRUE (meters.openMeters (SimulatedKestrola::inputDeviceId, SimulatedKestrola::outputDeviceId)) << c.value;
            const auto peaks = meters.takePeaks();

            for (const auto peak : { peaks.input.left, peaks.input.right, peaks.output.left, peaks.output.right })
            {
                if (c.magnitude < 0.0f)
                    EXPECT_GT (peak, 0.0f) << c.value;
                else
                    EXPECT_NEAR (peak, c.magnitude, 1.0e-4f) << c.value;
            }

            meters.closeMeters();
        }
        EXPECT_EQ (err.text(), "") << c.value;
    }
}

TEST (PlatformSelection, AValueTheBackendCannotUseIsRefusedNotReplaced)
{
    struct Case { const char* backend; const char* microphones; const char* signal; const char* error; };
    // An empty error means the combination is accepted. The count may have spaces around it, as in
    // " 2 ", but must lie in 1 to 16, and a backend name must match in case.
    const Case cases[] {
        { "sim", "", "", "" },
        { "sim", "16", "-6", "" },
        { "sim", " 2 ", "", "" },
        { "simulator", "", "", "kestrola: unknown KESTROLA_BACKEND \"simulator\"; it is sim (the simulated microphone)" },
        { "SIM", "", "", "kestrola: unknown KESTROLA_BACKEND \"SIM\"; it is sim (the simulated microphone)" },
        { "sim", "17", "", "kestrola: KESTROLA_SIM_MICROPHONES \"17\" is not a number from 1 to 16." },
        { "sim", "0", "", "kestrola: KESTROLA_SIM_MICROPHONES \"0\" is not a number from 1 to 16." },
        { "sim", "abc", "", "kestrola: KESTROLA_SIM_MICROPHONES \"abc\" is not a number from 1 to 16." },
        { "sim", "-2", "", "kestrola: KESTROLA_SIM_MICROPHONES \"-2\" is not a number from 1 to 16." },
        { "sim", "", "quiet", "kestrola: KESTROLA_SIM_SIGNAL \"quiet\" is not a level in dBFS." },
        { "sim", "", "-6dB", "kestrola: KESTROLA_SIM_SIGNAL \"-6dB\" is not a level in dBFS." },
       #if KESTROLA_HAS_LINUX_BACKEND
        // The simulator's settings mean nothing to the real microphone.
        { "linux", "abc", "quiet", "" },
        { "", "17", "", "" },
       #endif
    };

    for (const auto& c : cases)
    {
        ScopedEnvironment backend ("KESTROLA_BACKEND", c.backend);
        ScopedEnvironment microphones ("KESTROLA_SIM_MICROPHONES", c.microphones);
        ScopedEnvironment signal ("KESTROLA_SIM_SIGNAL", c.signal);
        const auto error = platformEnvironmentError();
        const auto said = juce::String (c.backend) + " / " + c.microphones + " / " + c.signal + ": " + error;

        // The empty case needs its own branch because every text starts with "". The others
        // compare the beginning only, since the message about an unknown backend goes on to
        // mention linux where that backend is built in.
        if (juce::String (c.error).isEmpty())
            EXPECT_EQ (error, "") << said;
        else
            EXPECT_TRUE (error.startsWith (c.error)) << said;
    }
}

#if KESTROLA_HAS_LINUX_BACKEND
TEST (PlatformSelection, TheRealMicrophoneIsTheDefaultAndAnUnknownBackendIsRefused)
{
    for (const auto* value : { "", "linux" })
    {
        ScopedEnvironment backend ("KESTROLA_BACKEND", value);
        EXPECT_EQ (platformEnvironmentError(), "") << value;
        OutputCapture err (STDERR_FILENO);
        {
            const auto session = startPlatformFromEnvironment();
            // Casting the address gives a null pointer for another backend, where casting the
            // reference would throw.
            EXPECT_NE (dynamic_cast<AlsaAudioObjects*> (&Platform::audioObjects()), nullptr) << value;
        }
        EXPECT_EQ (err.text(), "");
    }

    ScopedEnvironment backend ("KESTROLA_BACKEND", "hardware");
    EXPECT_EQ (platformEnvironmentError(), "kestrola: unknown KESTROLA_BACKEND \"hardware\"; it is sim (the simulated "
                                           "microphone) or linux (the real microphone), or unset for linux.");
}
#endif
