#pragma once

#include <memory>

/** The running backend, installed for the device code. Held by the application from start
    (before the panel is built) to shutdown (after the panel is gone), on the message thread. */
class PlatformSession
{
public:
    virtual ~PlatformSession() = default;
};

/** Starts and installs the backend the environment asks for:

    - KESTROLA_BACKEND: "linux" (the real microphone through ALSA, udev and logind; the default
      where the program was built with them) or "sim" (the simulated microphone; the default
      otherwise). Any other value is reported with one line on standard error and the default
      is used.
    - KESTROLA_SIM_ATTACHED: "0" starts the simulated microphone unplugged; by default it is
      plugged in.
    - KESTROLA_SIM_SOCKET: a path at which the simulated microphone takes commands.
*/
std::unique_ptr<PlatformSession> startPlatformFromEnvironment();
