#pragma once

/** The device events raised towards the panel. 4 is never raised. */
enum VELT_CallbackEvent
{
    DeviceReady = 1,            ///< the device arrived and both its audio objects are known (message thread)
    DeviceRemoved = 2,          ///< the device went; the audio object ids are cleared after the event (message thread)
    DevicePropertyChanged = 3,  ///< a watched property changed (a thread of the audio service, never the message thread)
    SystemWillSleep = 5,        ///< the system is about to sleep; the sleep is allowed after the event (message thread)
    SystemWillPowerOn = 6,      ///< the system is about to wake (message thread)
    SystemHasPoweredOn = 7,     ///< the system has woken (message thread)
    MicrophonesChanged = 8      ///< a microphone other than the one shown came or went, or what the system sees of one not reported yet changed (message thread)
};

/** The event sink: always called as callback (owner, nullptr, event). */
using DeviceEventCallback = void (*) (void* owner, void* data, VELT_CallbackEvent event);
