#pragma once

#include "platform/UsbBus.h"

/** The statuses the Linux USB backend reports, in the bus interface's numbering, and their
    translation from libusb's error codes and from errno values. */
namespace UsbStatus
{
    static constexpr IOReturn noMemory = 0xe00002bd;
    static constexpr IOReturn notPrivileged = 0xe00002c1;
    static constexpr IOReturn badArgument = 0xe00002c2;
    static constexpr IOReturn unsupported = 0xe00002c7;
    static constexpr IOReturn ioError = 0xe00002ca;
    static constexpr IOReturn overrun = 0xe00002e8;
    static constexpr IOReturn aborted = 0xe00002eb;
    static constexpr IOReturn notFound = 0xe00002f0;
    static constexpr IOReturn transactionTimeout = 0xe0004051;

    /** The status for a libusb result; every negative one is a failure, zero or more is success. */
    IOReturn fromLibusb (int result);

    /** The status for a failed system or alsa-lib call's errno value (positive). */
    IOReturn fromErrno (int error);
}
