#pragma once

#include "platform/linux/AlsaAudioObjects.h"
#include "platform/linux/UdevPresence.h"

/** The presence service's look at a card's controls, answered by the audio service that is to use
    them, so that both agree: a microphone is reported only when its card's faders and mutes each
    have their control there (see AlsaCardControls::fadersAndMutesFound). The audio service must
    outlive the presence service. */
inline UdevPresence::CardControlsCheck cardControlsCheck (AlsaAudioObjects& audio)
{
    return [&audio] (int card)
    {
        const auto controls = audio.cardControls (card);

        if (! controls.has_value())
            return UdevPresence::CardControls::notKnownYet;

        return controls->fadersAndMutesFound() ? UdevPresence::CardControls::matched : UdevPresence::CardControls::notMatched;
    };
}
