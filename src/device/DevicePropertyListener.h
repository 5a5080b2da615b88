#pragma once

#include "platform/AudioObjects.h"

/** The property listener: raises DevicePropertyChanged for the watched properties and keeps both
    sides at one nominal rate. Runs on the audio service's thread. */
OSStatus myAudioObjectPropertyListenerProc (AudioObjectID objectId, uint32_t numberAddresses,
                                            const AudioObjectPropertyAddress* addresses, void* clientData);
