#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The running backend, installed for the device code. Held by the application from start
    (before the panel is built) to shutdown (after the panel is gone), on the message thread. */
class PlatformSession
{
public:
    virtual ~PlatformSession() = default;
};

/** What is wrong with the environment's choice of backend, as the line to print (no newline),
    or empty when the backend it asks for can be started. A value that cannot be used is never
    replaced by the default: the program says so and stops. */
juce::String platformEnvironmentError();

/** Starts and installs the backend the environment asks for, once platformEnvironmentError()
    found nothing wrong with it:

    - KESTROLA_BACKEND: "linux" (the real microphone through ALSA, udev and logind; the default
      where the program was built with them) or "sim" (the simulated microphone; the default
      otherwise).
    - KESTROLA_SIM_MICROPHONES: how many identical simulated microphones there are, 1 to
      SimulatedKestrola::maxMicrophones; 1 when unset.
    - KESTROLA_SIM_ATTACHED: "0" starts the simulated microphone unplugged; by default it is
      plugged in.
    - KESTROLA_SIM_SOCKET: a path at which the simulated microphone takes commands.
    - KESTROLA_SIM_SIGNAL: a steady peak in dBFS that the simulated microphone starts with on
      every channel, in and out (-200 and below is silence, above 0 is taken as 0) instead of its
      moving signal; what `set signal` can change later.
*/
std::unique_ptr<PlatformSession> startPlatformFromEnvironment();
