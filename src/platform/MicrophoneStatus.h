#pragma once

/** How far the system got with the microphone: what a panel that shows none can tell the user
    about why, and what to do about it. */
enum class MicrophoneStatus
{
    ready,                 ///< attached with its controls usable: it is shown, or about to be
    notConnected,          ///< no microphone is attached
    noAccess,              ///< attached, but this user may not open its controls
    waitingForSoundCard,   ///< attached, but its sound card is not there yet
    controlsNotMatched,    ///< attached with its sound card, whose controls could not be told apart
    chosenNotConnected     ///< other microphones of the kind are attached, but not the one the panel shows
};
