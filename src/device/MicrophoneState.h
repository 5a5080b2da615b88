#pragma once

#include "platform/MicrophoneStatus.h"

/** What the installed backend sees of the microphone now, for a panel that shows none: a panel
    that shows one has no need to ask. While the microphone the panel follows is away and others
    are attached, chosenNotConnected. Call on the message thread. */
MicrophoneStatus microphoneStatus();
