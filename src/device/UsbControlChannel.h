#pragma once

#include "platform/UsbBus.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

// The raw USB connection that carries the monitoring level. Every function here runs on the
// message thread; each step and failure is reported as one line on standard output.

/** The device held open and configured, or null. */
extern std::unique_ptr<UsbDeviceInterface> gUSBdevice;

/** Closes whatever is held, watches the bus for the device and takes one already attached. */
void hw_openUsbChannel();

/** Closes and releases the held device and takes the pending removal notifications. */
void hw_closeUsbChannel();

/** Arrival notification: opens and configures each acceptable device of the shown microphone
    (any while none is shown yet); the last one becomes gUSBdevice. Other microphones' devices
    are given back untouched. */
void RawDeviceAdded (void* refCon, UsbIterator& iterator);

/** Removal notification: gives back the removed devices and, when the held one is among them
    (or the bus cannot tell), closes and releases it. */
void RawDeviceRemoved (void* refCon, UsbIterator& iterator);

/** Ties the channel to the microphone the panel now shows: when it served another, it lets that
    one's device go and takes the shown one's. Part of the ready path, before DeviceReady. */
void followUsbDeviceOfShownMicrophone();

/** Sends the monitoring level (0 to 5632) to channel 1 or 2 as a SET_CUR of unit 13's volume
    control. Returns kIOReturnSuccess, kIOReturnNoDevice when no device is held, or the status
    of the failed request, in which case the device is closed and dropped until it is attached
    again. */
uint32_t sendMonitoringVolume (unsigned char channel, unsigned short value);

/** Sends the monitoring level to channel 1 and, only if that went through, to channel 2; the
    status of the first request that failed, else kIOReturnSuccess. */
uint32_t sendMonitoringLevel (unsigned short value);

/** A request of the channel that failed, after which the channel holds no device and sends
    nothing until the microphone's USB device is taken again (it is attached again, or the
    backend gives it back). */
struct UsbChannelFailure
{
    uint32_t status = 0;
    juce::Time when;
};

/** The latest failure, while the channel has not taken a device nor been closed since; empty
    otherwise. */
std::optional<UsbChannelFailure> usbChannelFailure();
