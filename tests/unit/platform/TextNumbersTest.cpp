/*
 * Runs tables of text through two number parsers. TextNumbers::whole accepts a text only if all of
 * it is the number, while leadingDecimal reads a number at the front and ignores what follows.
 * Both give an empty optional for anything they refuse, in place of a wrapped or clamped value.
 */
#include "platform/TextNumbers.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST (TextNumbers, AWholeNumberIsAllDigitsAndFitsItsType)
{
    struct Case { const char* text; int base; std::optional<int> asInt; std::optional<uint16_t> asId; };
    // Each text is parsed as two types, so the limit of each shows: 1ffff in base 16 is 131071,
    // which fits an int but exceeds the 65535 of uint16_t.
    const Case cases[] {
        { "7", 10, 7, 7 },
        { "0", 10, 0, 0 },
        { "-12", 10, -12, std::nullopt },          // a sign only where the type has one
        { "2147483647", 10, 2147483647, std::nullopt },
        { "2147483648", 10, std::nullopt, std::nullopt },
        { "4294967297", 10, std::nullopt, std::nullopt },   // wraps to 1 in the framework's parser
        { "99999999999999999999999", 10, std::nullopt, std::nullopt },
        { "1209", 16, 0x1209, 0x1209 },
        { "ffff", 16, 0xffff, 0xffff },
        { "1ffff", 16, 0x1ffff, std::nullopt },
        { "0x10", 16, std::nullopt, std::nullopt },
        { "+1", 10, std::nullopt, std::nullopt },
        { " 1", 10, std::nullopt, std::nullopt },
        { "1 ", 10, std::nullopt, std::nullopt },
        { "1a", 10, std::nullopt, std::nullopt },
        { "", 10, std::nullopt, std::nullopt },
        { "-", 10, std::nullopt, std::nullopt },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (TextNumbers::whole<int> (c.text, c.base), c.asInt) << '"' << c.text << '"';
        EXPECT_EQ (TextNumbers::whole<uint16_t> (c.text, c.base), c.asId) << '"' << c.text << '"';
    }
}

TEST (TextNumbers, ALeadingDecimalIsFiniteAndWithinADoublesRange)
{
    struct Case { const char* text; std::optional<double> value; };
    // Leading spaces are skipped here, unlike in whole, but a plus sign is still refused. 1e999
    // lies beyond the largest double, about 1.8e308.
    const Case cases[] {
        { "48000 Hz (0x30.0000)", 48000.0 },
        { "  47996.5 Hz", 47996.5 },
        { "-48000", -48000.0 },
        { "4.8e4", 48000.0 },
        { "1E6666666666 Hz", std::nullopt },    // the exponent overflows the framework's parser
        { "1e999", std::nullopt },
        { "inf Hz", std::nullopt },
        { "nan", std::nullopt },
        { "Hz", std::nullopt },
        { "", std::nullopt },
        { "+48000", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TextNumbers::leadingDecimal (c.text), c.value) << '"' << c.text << '"';
}
