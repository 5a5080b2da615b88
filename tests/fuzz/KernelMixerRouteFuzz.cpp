// A card's `usbbus` and `usbmixer` files under /proc/asound, as the kernel's usb-audio driver
// prints them for a device that may describe itself in any way, with a request the panel routes
// through them. The input is the usbbus text, a NUL, the usbmixer text, a NUL, then the request:
// request type, request, value and index (little-endian), length and its data bytes.

#include "platform/linux/usb/KernelMixerRoute.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace
{
    juce::TemporaryFile* asoundFolder = nullptr;

    /** The bytes up to the next NUL (or the end), and moves past the NUL. */
    juce::MemoryBlock nextPart (const uint8_t*& data, size_t& size)
    {
        const auto* end = static_cast<const uint8_t*> (std::memchr (data, 0, size));
        const auto length = end != nullptr ? (size_t) (end - data) : size;
        juce::MemoryBlock part (data, length);
        const auto used = std::min (size, length + 1);
        data += used;
        size -= used;
        return part;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    asoundFolder = new juce::TemporaryFile();
    asoundFolder->getFile().getChildFile ("card0").createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto card = asoundFolder->getFile().getChildFile ("card0");

    for (const auto* name : { "usbbus", "usbmixer" })
    {
        const auto part = nextPart (data, size);
        card.getChildFile (name).replaceWithData (part.getData(), part.getSize());
    }

    std::array<uint8_t, 7> header {};
    const auto headerSize = std::min (size, header.size());
    std::copy_n (data, headerSize, header.begin());
    data += headerSize;
    size -= headerSize;

    // The request's data: as many bytes as it says, the missing ones zero.
    std::vector<uint8_t> payload (header[6], 0);
    std::copy_n (data, std::min (size, payload.size()), payload.begin());

    UsbDeviceRequest request { header[0], header[1], (uint16_t) (header[2] | (header[3] << 8)),
                               (uint16_t) (header[4] | (header[5] << 8)), header[6],
                               payload.empty() ? nullptr : payload.data() };

    KernelMixerSettings settings;
    settings.asoundFolder = asoundFolder->getFile();
    // No card of that name: the route goes as far as opening the control and stops there.
    settings.controlDeviceForCard = [] (int) { return juce::String ("kestrola-fuzz-no-such-card"); };

    // With no card of that name, nothing can have been written.
    if (KernelMixerRoute::send (settings, { 1, 2, 0x1209, 0x4b53 }, request) == kIOReturnSuccess)
        std::abort();

    return 0;
}
