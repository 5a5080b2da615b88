#pragma once

#include <juce_core/juce_core.h>

/** Looks the device's audio objects up now and, until both are found, once a second for up to
    five runs in all, then waits one more second; raises DeviceReady as soon as both are known.
    The later runs come from a timer on the message thread, so the message loop keeps running. */
void plugCallback (void* context);

/** Ends a pending lookup without an event. */
void cancelDeviceLookup();

/** True while a lookup started by plugCallback still has runs or its last second to come. */
bool isDeviceLookupPending();

/** One lookup pass over all audio devices: the matching ones with streams in the input (then
    output) direction become gInAudioObjectID (gOutAudioObjectID), and the property listener is
    registered on them. Never clears an id. */
void CreateInputDeviceArray (const juce::String& expectedName, const juce::String& expectedManufacturer, void* context);
