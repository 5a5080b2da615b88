#pragma once

#include <cstdlib>
#include <optional>
#include <spa/utils/dict.h>

/** The ALSA card a node of the sound server stands for, from the keys the ALSA nodes carry. */
inline std::optional<int> alsaCardOf (const spa_dict* props)
{
    if (props != nullptr)
        for (const auto* key : { "api.alsa.card", "api.alsa.pcm.card", "alsa.card" })
            if (const auto* value = spa_dict_lookup (props, key); value != nullptr && *value >= '0' && *value <= '9')
                return std::atoi (value);

    return std::nullopt;
}
