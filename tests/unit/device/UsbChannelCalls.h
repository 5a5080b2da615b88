#pragma once

#include "device/UsbControlChannel.h"
#include "unit/TestHelpers.h"

/** The USB channel's entry points with what each printed on standard output, for any backend. */
namespace UsbChannelCalls
{
    inline juce::String openChannel()
    {
        OutputCapture out (STDOUT_FILENO);
        hw_openUsbChannel();
        return out.text();
    }

    inline juce::String send (unsigned char channel, unsigned short value, uint32_t& status)
    {
        OutputCapture out (STDOUT_FILENO);
        status = sendMonitoringVolume (channel, value);
        return out.text();
    }
}
