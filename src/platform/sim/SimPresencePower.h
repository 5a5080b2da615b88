#pragma once

#include "platform/sim/SimCore.h"

/** The simulated presence service: reports the microphone and other input devices. */
class SimPresence final : public Presence
{
public:
    explicit SimPresence (std::shared_ptr<SimCore> core);

    void registerDeviceCallbacks (int32_t vendorId, int32_t productId,
                                  PresenceCallback matching, PresenceCallback removal, void* context) override;

    /** Tells the registration of an arrival or removal, on the message thread. */
    static void report (const std::shared_ptr<SimCore>& core, const juce::NamedValueSet& properties, bool arrived);

private:
    std::shared_ptr<SimCore> core;
};

/** The simulated power service: sleeps and wakes on request, recording each allowance. */
class SimPower final : public Power
{
public:
    explicit SimPower (std::shared_ptr<SimCore> core);

    PowerConnection registerForSystemPower (void* context, PowerCallback callback) override;
    IOReturn allowPowerChange (PowerConnection connection, intptr_t notificationId) override;

    /** Delivers these messages in order, on the message thread. */
    static void send (const std::shared_ptr<SimCore>& core, std::vector<PowerMessage> messages);

private:
    std::shared_ptr<SimCore> core;
};
