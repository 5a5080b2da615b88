#pragma once

#include <thread>

/** Waits for thread to end. Called on the message thread, it keeps handling messages meanwhile:
    the thread may be calling out to code that waits for the message thread (a listener taking
    the message-manager lock, for instance), and a plain join would then never return. */
void joinHandlingMessages (std::thread& thread);
