#pragma once

#include "platform/sim/SimCore.h"

/** The simulated audio service: the system object, the other devices and the microphone's two objects. */
class SimAudioObjects final : public AudioObjects
{
public:
    explicit SimAudioObjects (std::shared_ptr<SimCore> core);

    OSStatus getPropertyDataSize (AudioObjectID, const AudioObjectPropertyAddress&, uint32_t& dataSize) override;
    OSStatus getPropertyData (AudioObjectID, const AudioObjectPropertyAddress&, uint32_t& ioDataSize, void* data) override;
    OSStatus getStringPropertyData (AudioObjectID, const AudioObjectPropertyAddress&, juce::String& value) override;
    OSStatus setPropertyData (AudioObjectID, const AudioObjectPropertyAddress&, uint32_t dataSize, const void* data) override;
    OSStatus addPropertyListener (AudioObjectID, const AudioObjectPropertyAddress&,
                                  AudioObjectPropertyListenerProc listener, void* clientData) override;

private:
    std::shared_ptr<SimCore> core;
};

/** The changed addresses of a notification that a listener's registration covers, in order. */
std::vector<AudioObjectPropertyAddress> addressesHeardBy (const SimListener& listener, const SimNotification& notification);
