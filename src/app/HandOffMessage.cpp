/*
 * Packs a command line or a request into one length-prefixed message, rebuilds it from pieces of
 * whatever size arrives, and turns its bytes into text. What encode writes is what Reader::feed
 * parses, so byte order, flag bit and size limit have to change in both together. The reader keeps
 * header, length and body between calls, and the body is whole only once the state is complete.
 * Encoding matters to decode alone.
 */
#include "app/HandOffMessage.h"

namespace HandOffMessage
{
    std::string encode (const std::string& commandLine, Kind kind)
    {
        // The cut counts bytes, so it can split a UTF-8 sequence; decode turns the bytes left of
        // it into U+FFFD.
        const auto length = (uint32_t) std::min (commandLine.size(), (size_t) maxCommandLineBytes);
        // A length of at most 65536 never reaches the flag's bit. 300 bytes (0x12c) give the
        // header 2c 01 00 00, or 2c 01 00 80 for a request.
        const auto header = length | (kind == Kind::request ? requestFlag : 0);
        std::string message { (char) (header & 0xff), (char) ((header >> 8) & 0xff),
                              (char) ((header >> 16) & 0xff), (char) ((header >> 24) & 0xff) };
        message.append (commandLine, 0, length);
        return message;
    }

    Reader::State Reader::feed (const char* data, size_t size)
    {
        while (size > 0 && state == State::incomplete)
        {
            if (headerBytes < sizeof (header))
            {
                header[headerBytes++] = (uint8_t) *data++;
                --size;

                if (headerBytes < sizeof (header))
                    continue;

                length = (uint32_t) header[0] | ((uint32_t) header[1] << 8)
                       | ((uint32_t) header[2] << 16) | ((uint32_t) header[3] << 24);
                kind = (length & requestFlag) != 0 ? Kind::request : Kind::commandLine;
                length &= ~requestFlag;

                // Checked before reserve, so a header cannot claim more memory than the limit.
                if (length > maxCommandLineBytes)
                    return state = State::invalid;

                body.reserve (length);
            }
            else
            {
                // Takes no more than the body still lacks; bytes beyond it stay counted in size
                // and make the message invalid below.
                const auto taken = std::min (size, (size_t) length - body.size());
                body.append (data, taken);
                data += taken;
                size -= taken;
            }

            // Tested after header bytes too, so a message of length 0 is complete at its fourth
            // byte.
            if (headerBytes == sizeof (header) && body.size() == length)
                state = State::complete;
        }

        if (size > 0)
            state = State::invalid;

        return state;
    }

    namespace
    {
        /** The length of the well-formed UTF-8 sequence at text[i], or 0 when there is none. */
        size_t sequenceLength (const std::string& text, size_t i)
        {
            const auto lead = (uint8_t) text[i];

            if (lead >= 0x01 && lead <= 0x7f)
                return 1;

            // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
            struct Form { uint8_t leadLow, leadHigh, secondLow, secondHigh; size_t length; };
            static constexpr Form forms[] {
                { 0xc2, 0xdf, 0x80, 0xbf, 2 },
                { 0xe0, 0xe0, 0xa0, 0xbf, 3 }, { 0xe1, 0xec, 0x80, 0xbf, 3 },
                { 0xed, 0xed, 0x80, 0x9f, 3 }, { 0xee, 0xef, 0x80, 0xbf, 3 },
                { 0xf0, 0xf0, 0x90, 0xbf, 4 }, { 0xf1, 0xf3, 0x80, 0xbf, 4 }, { 0xf4, 0xf4, 0x80, 0x8f, 4 },
            };

            for (const auto& form : forms)
            {
                if (lead < form.leadLow || lead > form.leadHigh)
                    continue;

                // A sequence cut off by the end of the text counts as malformed, which also keeps
                // the reads below inside it.
                if (i + form.length > text.size())
                    return 0;

                const auto second = (uint8_t) text[i + 1];

                if (second < form.secondLow || second > form.secondHigh)
                    return 0;

                for (size_t k = 2; k < form.length; ++k)
                    if (((uint8_t) text[i + k] & 0xc0) != 0x80)
                        return 0;

                return form.length;
            }

            return 0;
        }
    }

    juce::String decode (const std::string& commandLine)
    {
        static constexpr const char* replacement = "\xef\xbf\xbd";
        std::string wellFormed;
        wellFormed.reserve (commandLine.size());

        for (size_t i = 0; i < commandLine.size();)
        {
            if (const auto length = sequenceLength (commandLine, i); length > 0)
            {
                wellFormed.append (commandLine, i, length);
                i += length;
            }
            else
            {
                wellFormed += replacement;
                // Only one byte is skipped, so a good sequence right after a bad byte survives: e2
                // 41 becomes U+FFFD and "A".
                ++i;
            }
        }

        return juce::String::fromUTF8 (wellFormed.data(), (int) wellFormed.size());
    }
}
