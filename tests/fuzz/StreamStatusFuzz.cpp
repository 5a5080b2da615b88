// A card's stream file under /proc/asound (stream0, stream1, ...), as the kernel's usb-audio
// driver prints it for a device that may describe itself in any way.

#include "platform/linux/AlsaStreamStatus.h"
#include "platform/linux/DriverText.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = driverText (data, size);
    const auto rates = parseAlsaStreamStatus (text);

    // A rate the panel is given is a real, positive number.
    for (const auto& rate : { rates.playback, rates.capture })
        if (rate && ! (std::isfinite (*rate) && *rate > 0.0))
            std::abort();

    return 0;
}
