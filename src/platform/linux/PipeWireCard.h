#pragma once

#include "platform/linux/AlsaCardKeys.h"

#include <optional>
#include <spa/utils/dict.h>

/** The ALSA card a node of the sound server stands for, from the keys the ALSA nodes carry. */
inline std::optional<int> alsaCardOf (const spa_dict* props)
{
    if (props != nullptr)
        for (const auto* key : alsaCardKeys)
            if (const auto card = alsaCardNumber (spa_dict_lookup (props, key)))
                return card;

    return std::nullopt;
}
