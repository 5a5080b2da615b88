#pragma once

#include "platform/AudioObjects.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>

/** Looks the device's audio objects up now and, until both are found, once a second for up to
    five runs in all, then waits one more second; raises DeviceReady as soon as both are known.
    The later runs come from a timer on the message thread, so the message loop keeps running. */
void plugCallback (void* context);

/** Ends a pending lookup without an event. */
void cancelDeviceLookup();

/** True while a lookup started by plugCallback still has runs or its last second to come. */
bool isDeviceLookupPending();

/** One lookup pass over all audio devices: among the matching ones with streams in the input
    (then output) direction, those of the microphone to show (see microphoneToShow) become
    gInAudioObjectID (gOutAudioObjectID), and the property listener is registered on them; the
    panel follows that microphone from then on. Never clears an id. */
void CreateInputDeviceArray (const juce::String& expectedName, const juce::String& expectedManufacturer, void* context);

/** The input-side and output-side audio objects of the attached microphone with this identity,
    whether shown or not, without listening to them or following it; empty unless both are
    found. */
std::optional<std::pair<AudioObjectID, AudioObjectID>> audioObjectsOfMicrophone (const juce::String& identity, const juce::String& expectedName,
                                                                                 const juce::String& expectedManufacturer);

/** Shows the microphone with this identity instead of the one shown now, which leaves the panel
    as if it were unplugged (DeviceRemoved, both ids cleared); the chosen one comes as if it were
    just plugged in (the lookup, then DeviceReady). Choosing the one shown changes nothing.
    context is the device callbacks' context. */
void chooseMicrophone (const juce::String& identity, void* context);
