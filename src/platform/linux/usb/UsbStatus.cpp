/*
 * Maps libusb results and errno values onto one set of statuses, so that a failure reads the same
 * whichever way the request went: LIBUSB_ERROR_PIPE and EPIPE both become kIOUSBPipeStalled. Codes
 * without a counterpart become kIOReturnError.
 */
#include "platform/linux/usb/UsbStatus.h"

#include <cerrno>
#include <libusb.h>

namespace UsbStatus
{
    IOReturn fromLibusb (int result)
    {
        // Some libusb calls return a count, such as the bytes a control transfer moved, so
        // positive results are successes too.
        if (result >= 0)
            return kIOReturnSuccess;

        switch (result)
        {
            case LIBUSB_ERROR_IO:             return ioError;
            case LIBUSB_ERROR_INVALID_PARAM:  return badArgument;
            case LIBUSB_ERROR_ACCESS:         return notPrivileged;
            case LIBUSB_ERROR_NO_DEVICE:      return kIOReturnNoDevice;
            case LIBUSB_ERROR_NOT_FOUND:      return notFound;
            case LIBUSB_ERROR_BUSY:           return kIOReturnExclusiveAccess;
            case LIBUSB_ERROR_TIMEOUT:        return transactionTimeout;
            case LIBUSB_ERROR_OVERFLOW:       return overrun;
            case LIBUSB_ERROR_PIPE:           return kIOUSBPipeStalled;
            case LIBUSB_ERROR_INTERRUPTED:    return aborted;
            case LIBUSB_ERROR_NO_MEM:         return noMemory;
            case LIBUSB_ERROR_NOT_SUPPORTED:  return unsupported;
            default:                          return kIOReturnError;
        }
    }

    // Call this only after a failure: there is no success case, and 0 comes out as kIOReturnError.
    // So does a negated value such as -EPIPE, so a call that returns negative errno values needs
    // its sign turned first.
    IOReturn fromErrno (int error)
    {
        switch (error)
        {
            case ENODEV:
            case ENXIO:      return kIOReturnNoDevice;
            case EACCES:
            case EPERM:      return notPrivileged;
            case EBUSY:      return kIOReturnExclusiveAccess;
            case ETIMEDOUT:  return transactionTimeout;
            case EPIPE:      return kIOUSBPipeStalled;
            case ENOENT:     return notFound;
            case EINVAL:     return badArgument;
            case ENOMEM:     return noMemory;
            case EIO:        return ioError;
            default:         return kIOReturnError;
        }
    }
}
