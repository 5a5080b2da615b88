#pragma once

#include "platform/linux/usb/KernelMixerRoute.h"

/** How the libusb backend sends requests. */
struct LibusbOptions
{
    /** How long a control request may take on the bus; one that takes longer has failed. */
    unsigned int transferTimeoutMs = 1000;

    /** Where requests go while the kernel's usb-audio driver holds their interface. */
    KernelMixerSettings kernelMixer;
};
