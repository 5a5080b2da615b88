// The hand-off message as the running instance reads it from a second start (or from any process
// of the user): the bytes arrive in pieces of any size; the first input byte chooses the size.

#include "app/HandOffMessage.h"
#include "app/ResetArgument.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const size_t pieceSize = 1 + data[0] % 16;
    const auto* bytes = reinterpret_cast<const char*> (data + 1);
    const auto length = size - 1;

    HandOffMessage::Reader reader;

    for (size_t at = 0; at < length && reader.getState() == HandOffMessage::Reader::State::incomplete; at += pieceSize)
        reader.feed (bytes + at, std::min (pieceSize, length - at));

    if (reader.getState() != HandOffMessage::Reader::State::complete)
        return 0;

    const auto& commandLine = reader.getCommandLine();

    if (commandLine.size() > HandOffMessage::maxCommandLineBytes)
        std::abort();

    const auto text = HandOffMessage::decode (commandLine);

    if (! juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()))
        std::abort();

    // Bytes that are not text never decode into the reset words.
    if (isResetArgument (text) && ! juce::CharPointer_UTF8::isValidString (commandLine.data(), (int) commandLine.size()))
        std::abort();

    return 0;
}
