#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** The bytes a second start sends to the running instance: a 4-byte little-endian length, then
    that many bytes of the command line. The bytes are whatever the command line held; they need
    not be UTF-8 (an argument can be any bytes but NUL).
*/
namespace HandOffMessage
{
    /** A longer command line is cut to this; it cannot be the reset argument either way. */
    static constexpr uint32_t maxCommandLineBytes = 64 * 1024;

    /** The message carrying these command-line bytes (cut to maxCommandLineBytes). */
    std::string encode (const std::string& commandLine);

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

    private:
        State state = State::incomplete;
        uint8_t header[4] {};
        size_t headerBytes = 0;
        uint32_t length = 0;
        std::string body;
    };

    /** The command line as text: well-formed UTF-8 is kept as it is, every byte that does not
        belong to a well-formed sequence (and NUL) becomes U+FFFD. */
    juce::String decode (const std::string& commandLine);
}
