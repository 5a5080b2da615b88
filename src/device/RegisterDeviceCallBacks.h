#pragma once

#include "device/DeviceEvents.h"
#include "platform/Platform.h"

#include <atomic>

/** What the device callbacks need to know: whom to tell, and how to recognise the device.
    Filled by registerDeviceCallBacks; its address is the context of every device callback. */
struct DeviceContext
{
    std::atomic<void*> owner { nullptr };                  ///< handed back with every event; null once the panel is gone
    int32_t vendorId = 0;                                  ///< USB vendor identifier of the device
    int32_t productId = 0;                                 ///< USB product identifier of the device
    const char* hidProductName = "";                       ///< expected "Product" of the presence service
    const char* audioDeviceName = "";                      ///< expected name of the device's audio objects
    const char* audioManufacturerName = "";                ///< expected manufacturer of the device's audio objects
    std::atomic<DeviceEventCallback> callback { nullptr }; ///< the event sink
};

extern DeviceContext mydeviceStruct;

/** The device's input-side and output-side audio objects; 0 while not found. Written on the
    message thread, read from any thread. */
extern std::atomic<AudioObjectID> gInAudioObjectID;
extern std::atomic<AudioObjectID> gOutAudioObjectID;

/** Fills mydeviceStruct and registers for power and presence messages; the device's arrival,
    also one present now, is reported once the message loop runs. Call on the message thread.

    Events are delivered as callback (owner, nullptr, event), and not at all while the owner is
    null: after clearDeviceCallbackOwner no event carries the owner any more, except one already
    on its way on the audio service's thread, which the sink must guard against (the panel checks
    the owner again under the message-manager lock). */
void registerDeviceCallBacks (void* owner, DeviceEventCallback callback);

/** Stops all further events to the owner and cancels a pending lookup of the audio objects.
    Call on the message thread before the owner goes away. */
void clearDeviceCallbackOwner();

/** Raises an event to the sink of the DeviceContext given as context, if it has an owner. */
void raiseDeviceEvent (void* context, VELT_CallbackEvent event);

/** Presence callbacks. An arrival of the microphone the panel follows (or of the first one, or
    of the only one attached while none is shown) starts the lookup of its audio objects; its
    removal raises DeviceRemoved and then clears both ids. Another microphone coming or going
    only raises MicrophonesChanged. */
void Handle_DeviceMatchingCallback (void* context, IOReturn result, void* sender, const juce::NamedValueSet& device);
void Handle_DeviceRemovalCallback (void* context, IOReturn result, void* sender, const juce::NamedValueSet& device);

/** The power callback: allows every sleep, after raising SystemWillSleep for a will-sleep. */
void MySleepCallBack (void* context, PowerConnection service, PowerMessage message, intptr_t messageArgument);
