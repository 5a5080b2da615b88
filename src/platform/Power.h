#pragma once

#include "platform/UsbBus.h"

#include <cstdint>

/** System power messages. A canSystemSleep or systemWillSleep message must be answered with
    allowPowerChange before the system goes on. */
enum class PowerMessage
{
    canSystemSleep,
    systemWillSleep,
    systemWillNotSleep,
    systemWillPowerOn,
    systemHasPoweredOn
};

/** The connection that answers power messages; 0 means no registration. */
using PowerConnection = uint32_t;

using PowerCallback = void (*) (void* context, PowerConnection service, PowerMessage message, intptr_t messageArgument);

class Power
{
public:
    virtual ~Power() = default;

    /** Delivers power messages to callback on the message thread. Returns 0 when that is not
        possible. Registering the same callback and context again replaces the earlier registration. */
    virtual PowerConnection registerForSystemPower (void* context, PowerCallback callback) = 0;

    /** Lets the system go on after the message whose argument is notificationId. */
    virtual IOReturn allowPowerChange (PowerConnection connection, intptr_t notificationId) = 0;
};
