#pragma once

#include "platform/TextNumbers.h"

#include <optional>

/** The properties under which a sound server's devices (PipeWire's nodes, PulseAudio's sources
    and sinks, PipeWire's PulseAudio server's too) name the ALSA card they stand for. */
inline constexpr const char* alsaCardKeys[] { "api.alsa.card", "api.alsa.pcm.card", "alsa.card" };

/** The card number such a property gives, or nothing for a value that is no number. */
inline std::optional<int> alsaCardNumber (const char* value)
{
    if (value == nullptr || *value == '-')
        return std::nullopt;

    return TextNumbers::whole<int> (value);
}
