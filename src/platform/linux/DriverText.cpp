/*
 * Cuts the bytes at their first NUL, then decodes them as UTF-8 or, failing that, as ASCII with
 * marks in place of the other bytes.
 */
#include "platform/linux/DriverText.h"

#include "platform/linux/KernelFile.h"

#include <cstring>

juce::String driverText (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (const auto* nul = static_cast<const char*> (std::memchr (bytes, 0, size)))
        size = (size_t) (nul - bytes);

    // The string functions below take the length as an int, so a larger size is capped instead of
    // wrapping to a negative number.
    const auto length = (int) std::min (size, (size_t) std::numeric_limits<int>::max());

    if (juce::CharPointer_UTF8::isValidString (bytes, length))
        return juce::String::fromUTF8 (bytes, length);

    std::string ascii (bytes, (size_t) length);

    // The cast matters where char is signed: 0xE9 would be negative there and slip past the test.
    for (auto& c : ascii)
        if ((unsigned char) c >= 0x80)
            c = '?';

    return juce::String (ascii.c_str());
}

juce::String readDriverText (const juce::File& file)
{
    const auto bytes = KernelFile::read (file);

    if (! bytes)
        return {};

    return driverText (bytes->getData(), bytes->getSize());
}
