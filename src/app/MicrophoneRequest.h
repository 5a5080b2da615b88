#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

/** What `kestrola --status` and `kestrola --set NAME=VALUE …` ask of the microphone: its state,
    after the settings are made in the order given, for the microphone picked by name or serial
    (the shown one when none is picked), as lines to read or as JSON. */
struct MicrophoneRequest
{
    /** NAME=VALUE as given; the names and values are checked against the device when applied. */
    std::vector<std::pair<juce::String, juce::String>> settings;
    juce::String microphone;
    bool json = false;

    /** When the sender stops waiting for the answer, on the system's monotonic clock (see
        RequestWire::monotonicNowMs): a request taken up later is not made, since its sender
        has already said it was not. */
    std::optional<juce::int64> expiresAtMs;

    bool operator== (const MicrophoneRequest& other) const
    {
        return settings == other.settings && microphone == other.microphone && json == other.json && expiresAtMs == other.expiresAtMs;
    }
};

/** What answers a request: the exit status and what goes on standard output and standard error. */
struct RequestAnswer
{
    int status = 0;
    juce::String out;
    juce::String err;

    /** With noMicrophone: one is attached and on its way (its driver still making its sound
        card, or the seat's access to it still being granted), so the same request may be
        answered in a moment. */
    bool microphoneComing = false;

    /** The exit statuses, as the manual page gives them. */
    static constexpr int done = 0;
    static constexpr int panelDidNotAnswer = 1;
    static constexpr int badRequest = 2;
    static constexpr int noMicrophone = 3;
    static constexpr int notAllReached = 4;
};

namespace RequestArguments
{
    /** True when the arguments ask for a request rather than for the panel: any of --status,
        --set, --json or --microphone is among them. */
    bool asksForRequest (const juce::StringArray& arguments);

    /** The request these arguments make, or the message that says what is wrong with them. */
    struct Parsed
    {
        std::optional<MicrophoneRequest> request;
        juce::String error;
    };

    Parsed parse (const juce::StringArray& arguments);

    /** The arguments after the program's name. */
    juce::StringArray of (int argc, const char* const* argv);
}

/** The request and its answer as they travel between a second start and the running panel:
    JSON, so that any name or value arrives as it was given. */
namespace RequestWire
{
    /** Milliseconds on the monotonic clock, which every process of the machine shares. */
    juce::int64 monotonicNowMs();

    juce::String encode (const MicrophoneRequest&);
    std::optional<MicrophoneRequest> decodeRequest (const juce::String&);

    juce::String encode (const RequestAnswer&);
    std::optional<RequestAnswer> decodeAnswer (const juce::String&);
}
