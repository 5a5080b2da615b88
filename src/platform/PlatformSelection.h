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
    - KESTROLA_SIM_SIGNAL: a steady peak in dBFS that the simulated microphone starts with on
      every channel, in and out (-200 and below is silence, above 0 is taken as 0) instead of its
      moving signal; what `set signal` can change later.
*/
std::unique_ptr<PlatformSession> startPlatformFromEnvironment();
