/*
 * Picks a microphone's name by counting the others that report its serial.
 */
#include "platform/MicrophoneIdentity.h"

juce::String microphoneIdentity (const UsbPlace& microphone, const std::vector<UsbPlace>& present)
{
    const auto sharing = std::count_if (present.begin(), present.end(), [&] (const UsbPlace& other)
    {
        // Its own entry is left out, or its serial would seem shared.
        return other.serial == microphone.serial && ! (other == microphone);
    });

    if (microphone.serial.isNotEmpty() && sharing == 0)
        return "serial:" + microphone.serial;

    return "port:" + microphone.portPath;
}
