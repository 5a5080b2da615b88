#pragma once

#include "platform/sim/SimulatedKestrola.h"

/** Carries out one command line on the simulated microphone and returns the one-line reply:
    "ok", the state as JSON for "get", or "error: ..." (in which case nothing changed).

    plug | unplug | sleep | wake | get
    set in-volume LEFT RIGHT | set out-volume LEFT RIGHT     (dB, clamped by the device)
    set in-mute 0|1 | set out-mute 0|1 | set playthru 0|1
    set signal in|out LEFT RIGHT                              (dBFS, a steady tone the meters measure)
    set rate HZ                                               (32000, 44100 or 48000, both sides)
    fail-usb STATUS                                           (the next control request fails; hex 0x... or decimal)
    mic SERIAL COMMAND                                        (plug, unplug, set, fail-usb or get on the microphone
                                                               with that serial number; without it they act on the first)
*/
juce::String runSimCommand (SimulatedKestrola& sim, const juce::String& line);

/** The first microphone's state as one line of JSON, with every microphone's in "microphones". */
juce::String simStateAsJson (const SimulatedKestrola& sim);

/** One microphone's state, as an object of the JSON. */
juce::var simStateAsVar (const SimSnapshot& snapshot);
