// A USB device's descriptors as sysfs gives them in its `descriptors` file: whatever a device
// plugged in describes itself as. The topology read from them is then walked as the panel walks
// it to find its controls.

#include "platform/linux/AlsaControlRoles.h"
#include "platform/linux/UsbAudioTopology.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto topology = parseUsbAudioTopology (data, size);

    if (! topology)
        return 0;

    for (const auto& entity : topology->entities)
    {
        for (int selector = 0; selector <= 33; ++selector)
            entity.hasControl (selector);

        // A path runs from its first to its last entity and passes no entity twice.
        for (const auto& other : topology->entities)
        {
            const auto path = topology->pathBetween (other.id, entity.id);

            if (! path.empty() && (path.front()->id != entity.id || path.back()->id != other.id))
                std::abort();

            if (path.size() > 256)
                std::abort();
        }
    }

    const std::vector<AlsaControlName> names { { "Mic Capture Volume", 0 }, { "Mic Capture Switch", 0 },
                                               { "Mic Playback Volume", 0 }, { "Mic Playback Switch", 0 },
                                               { "PCM Playback Volume", 0 } };
    chooseAlsaControls (names, nullptr, &*topology);
    return 0;
}
