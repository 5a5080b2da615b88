/*
 * Checks the message that carries a command line from a second start to the running one: a
 * four-byte length followed by that many bytes. Messages are built with encode or by hand with
 * header, then fed to a Reader whose state tells whether more is needed, all has arrived or the
 * message is refused. The bytes travel unchanged, and decode turns them into text in a separate
 * step, which has its own test.
 */
#include "app/HandOffMessage.h"

#include <gtest/gtest.h>

namespace
{
    using State = HandOffMessage::Reader::State;

    // Writes the lowest byte first, so a length of 300 becomes 2c 01 00 00.
    std::string header (uint32_t length)
    {
        return { (char) (length & 0xff), (char) ((length >> 8) & 0xff), (char) ((length >> 16) & 0xff), (char) (length >> 24) };
    }
}

TEST (HandOffMessage, AMessageReadsBackWhateverPiecesItArrivesIn)
{
    // The last two bytes are not valid UTF-8, which shows that the reader returns raw bytes and
    // doesn't convert them.
    const std::string commandLine = "/default \"two words\" \xff\xfe";
    const auto message = HandOffMessage::encode (commandLine);

    // Pieces of one byte and of three both split the four-byte length, so the reader has to keep a
    // partial header between calls.
    for (size_t pieceSize : { (size_t) 1, (size_t) 3, message.size() })
    {
        HandOffMessage::Reader reader;

        for (size_t at = 0; at < message.size(); at += pieceSize)
        {
            // Checked before each piece, so the message must not count as complete until its last
            // byte is in.
            EXPECT_EQ (reader.getState(), State::incomplete) << pieceSize;
            reader.feed (message.data() + at, std::min (pieceSize, message.size() - at));
        }

        EXPECT_EQ (reader.getState(), State::complete) << pieceSize;
        EXPECT_EQ (reader.getCommandLine(), commandLine) << pieceSize;
    }
}

TEST (HandOffMessage, OversizeOrOverlongMessagesAreInvalid)
{
    struct Case { const char* what; std::string bytes; State state; };
    // With a length of 2, the third byte of "abc" is one too many and spoils the message. With a
    // length of 10, the same three bytes merely leave it waiting for seven more.
    const Case cases[] {
        { "length over the limit", header (HandOffMessage::maxCommandLineBytes + 1), State::invalid },
        { "bytes after the message", header (2) + "abc", State::invalid },
        { "cut short", header (10) + "abc", State::incomplete },
        { "empty command line", header (0), State::complete },
    };

    for (const auto& c : cases)
    {
        HandOffMessage::Reader reader;
        EXPECT_EQ (reader.feed (c.bytes.data(), c.bytes.size()), c.state) << c.what;
    }
}

TEST (HandOffMessage, ALongerCommandLineIsCutToTheLimit)
{
    // It is encode that has to shorten the text, because the reader refuses a length over the
    // limit.
    const std::string commandLine (HandOffMessage::maxCommandLineBytes + 100, 'a');
    HandOffMessage::Reader reader;
    const auto message = HandOffMessage::encode (commandLine);

    EXPECT_EQ (reader.feed (message.data(), message.size()), State::complete);
    EXPECT_EQ (reader.getCommandLine().size(), (size_t) HandOffMessage::maxCommandLineBytes);
}

TEST (HandOffMessage, DecodingKeepsWellFormedTextAndReplacesEveryOtherByte)
{
    struct Case { const char* what; std::string bytes; const char* text; };
    // Each bad byte gives one replacement character, so a three-byte surrogate gives three. Some
    // literals are split because a hex escape would otherwise swallow the "de" of "default". The
    // NUL case passes its length explicitly, as the string would end at the NUL without it.
    const Case cases[] {
        { "ASCII", "/defaults", "/defaults" },
        { "two- to four-byte forms", "\xc3\xbc \xe2\x82\xac \xf0\x9f\x8e\xa4", "\xc3\xbc \xe2\x82\xac \xf0\x9f\x8e\xa4" },
        { "bytes that never start a character", "\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd" },
        { "overlong slash", "\xc0\xaf" "default", "\xef\xbf\xbd\xef\xbf\xbd" "default" },
        { "surrogate", "a\xed\xa0\x80", "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "past U+10FFFF", "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "cut at the end", "/default\xc3", "/default\xef\xbf\xbd" },
        { "NUL", std::string ("a\0b", 3), "a\xef\xbf\xbd" "b" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HandOffMessage::decode (c.bytes), juce::String::fromUTF8 (c.text)) << c.what;
}
