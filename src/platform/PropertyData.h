#pragma once

#include "platform/AudioObjects.h"

#include <algorithm>
#include <cstring>
#include <vector>

/** How the audio services pass property values as bytes. */
namespace PropertyData
{
    using Bytes = std::vector<uint8_t>;

    template <typename Value>
    Bytes bytesOf (const Value& value)
    {
        Bytes bytes (sizeof (Value));
        std::memcpy (bytes.data(), &value, sizeof (Value));
        return bytes;
    }

    /** Reads a value of exactly its own size; false when the size does not match. */
    template <typename Value>
    bool valueOf (uint32_t size, const void* data, Value& value)
    {
        if (size != sizeof (Value) || data == nullptr)
            return false;

        std::memcpy (&value, data, sizeof (Value));
        return true;
    }

    /** Hands a read value to the caller's buffer. Lists (the device list, a stream configuration)
        are cut to the room given; single values must fit whole. */
    inline OSStatus copyOut (const Bytes& value, bool isList, uint32_t& ioDataSize, void* data)
    {
        if (data == nullptr || (! isList && ioDataSize < value.size()))
            return kAudioHardwareBadPropertySizeError;

        ioDataSize = std::min (ioDataSize, (uint32_t) value.size());

        // An empty list has no storage at all, and memcpy may not be handed a null source.
        if (ioDataSize > 0)
            std::memcpy (data, value.data(), ioDataSize);

        return kAudioHardwareNoError;
    }
}
