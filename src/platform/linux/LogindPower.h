#pragma once

#include "platform/Power.h"

#include <juce_core/juce_core.h>

#include <memory>

/** Power messages from systemd-logind over the system bus (sd-bus).

    While registered it holds a delay inhibitor for sleep. PrepareForSleep(true) becomes
    systemWillSleep; the inhibitor is released when that message is allowed (allowPowerChange),
    that is after the panel was told, so the system sleeps only then. PrepareForSleep(false)
    becomes systemWillPowerOn and then systemHasPoweredOn, and the inhibitor is taken again.
    Messages reach the callback on the message thread, never after this object is gone.

    Without a system bus or without logind on it, registering returns 0 and no message ever
    comes; nothing is reported. Register on the message thread. */
class LogindPower final : public Power
{
public:
    LogindPower();
    ~LogindPower() override;

    PowerConnection registerForSystemPower (void* context, PowerCallback callback) override;
    IOReturn allowPowerChange (PowerConnection connection, intptr_t notificationId) override;

    /** The connection a successful registration returns. */
    static constexpr PowerConnection connection = 0x10c1;

    struct Shared;

private:
    class BusThread;

    std::shared_ptr<Shared> shared;
    std::unique_ptr<BusThread> bus;

    JUCE_DECLARE_NON_COPYABLE (LogindPower)
};
