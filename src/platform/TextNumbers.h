#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

/** Numbers in text that the kernel, a file or another program wrote. The framework's string
    parsers take any run of digits: an integer wraps round past its type's range (card
    "4294967297" reads as card 1) and a long exponent overflows the double parser's own
    arithmetic. These read the number or give nothing. */
namespace TextNumbers
{
    /** The whole text as a number of the type, in the base: digits, after a '-' only for a
        signed type; no '+', no blanks, no "0x". Nothing when the text holds anything else or the
        number does not fit the type. */
    template <typename Number>
    std::optional<Number> whole (std::string_view text, int base = 10)
    {
        Number value {};
        const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value, base);

        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;

        return value;
    }

    /** The finite number the text starts with after any blanks ("48000 Hz (0x30.0000)" gives
        48000); nothing when it starts with none, or with one past a double's range. */
    inline std::optional<double> leadingDecimal (std::string_view text)
    {
        const auto start = text.find_first_not_of (" \t");

        if (start == std::string_view::npos)
            return std::nullopt;

        text.remove_prefix (start);
        double value = 0.0;
        const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);

        if (error != std::errc() || end == text.data() || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }
}
