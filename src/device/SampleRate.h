#pragma once

#include <mutex>

/** Sets both sides to one rate (32000 Hz through the physical format, every other rate through
    the nominal rate) and says whether the two sides agree afterwards, which is not necessarily on
    the rate asked for. May hold the calling thread for 300 ms while the rates settle. */
bool hw_setSampleRate (double rate);

/** Held while both sides' rates are written as one: by hw_setSampleRate, and by the listener from
    reading a changed rate to mirroring it. The listener runs late; without the lock it could
    read a rate, let hw_setSampleRate write a newer one, and then write its old one over it. */
std::mutex& sampleRateWriteLock();
