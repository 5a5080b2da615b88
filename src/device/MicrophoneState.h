#pragma once

#include "platform/MicrophoneStatus.h"

/** What the installed backend sees of the microphone now, for a panel that shows none: a panel
    that shows one has no need to ask. Call on the message thread. */
MicrophoneStatus microphoneStatus();
