#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** The bytes a second start sends to the running instance: a 4-byte little-endian length, then
    that many bytes of the command line. The bytes are whatever the command line held; they need
    not be UTF-8 (an argument can be any bytes but NUL).

    A request for the microphone (the command line's --status or --set) is the same with the
    length's top bit set, its bytes the request's text; the instance answers it with "ok\n" and
    then its answer in the same form (a length and that many bytes).
*/
namespace HandOffMessage
{
    /** A longer command line is cut to this; it cannot be the reset argument either way. */
    static constexpr uint32_t maxCommandLineBytes = 64 * 1024;

    enum class Kind { commandLine, request };

    /** The top bit of the length: the message is a request. */
    static constexpr uint32_t requestFlag = 0x80000000u;

    /** The message carrying these command-line bytes (cut to maxCommandLineBytes). */
    std::string encode (const std::string& commandLine, Kind kind = Kind::commandLine);

    /** Takes a message in pieces as they arrive. */
    class Reader
    {
    public:
        enum class State { incomplete, complete, invalid };

        /** Adds received bytes. Bytes past a complete message, or a length over the limit,
            make the message invalid. */
        State feed (const char* data, size_t size);

        State getState() const noexcept                 { return state; }

        /** The command line's bytes, once complete. */
        const std::string& getCommandLine() const noexcept  { return body; }

        /** Whether the message is a command line or a request, once its length has arrived. */
        Kind getKind() const noexcept                   { return kind; }

    private:
        State state = State::incomplete;
        uint8_t header[4] {};
        size_t headerBytes = 0;
        uint32_t length = 0;
        Kind kind = Kind::commandLine;
        std::string body;
    };

    /** The command line as text: well-formed UTF-8 is kept as it is, every byte that does not
        belong to a well-formed sequence (and NUL) becomes U+FFFD. */
    juce::String decode (const std::string& commandLine);
}
