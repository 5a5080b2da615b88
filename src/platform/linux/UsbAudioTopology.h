#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

/** One terminal or unit of a USB Audio Class 1 device's audio control interface. */
struct UsbAudioEntity
{
    enum class Kind
    {
        inputTerminal,
        outputTerminal,
        mixerUnit,
        selectorUnit,
        featureUnit,
        processingUnit,
        extensionUnit
    };

    int id = 0;
    Kind kind = Kind::featureUnit;
    uint16_t terminalType = 0;   ///< for a terminal: 0x0101 USB streaming, 0x02xx input, 0x03xx output, ...
    std::vector<int> sources;    ///< the entities whose signal comes in, in the descriptor's order
    uint32_t masterControls = 0; ///< for a feature unit: bit n-1 set when the master channel has selector n
    uint32_t channelControls = 0;///< for a feature unit: the same for any logical channel

    bool isUsbStreaming() const  { return (terminalType & 0xff00) == 0x0100; }

    /** Whether a feature unit has this control selector (1 mute, 2 volume, ...) on any channel. */
    bool hasControl (int selector) const
    {
        if (selector < 1 || selector > 32)
            return false;

        return ((masterControls | channelControls) & (1u << (selector - 1))) != 0;
    }
};

/** The terminals and units of the first audio control interface of a device's active
    configuration, with the interface's number. */
struct UsbAudioTopology
{
    int controlInterface = 0;
    std::vector<UsbAudioEntity> entities;
    /** The device's identifiers, when the descriptors start with its device descriptor (as
        sysfs gives them); 0 otherwise. */
    uint16_t vendorId = 0;
    uint16_t productId = 0;

    const UsbAudioEntity* find (int id) const;

    /** The entities a signal passes from the entity `from` to the entity `to`, listed from `to`
        back to `from` (both included); empty when no path joins them. */
    std::vector<const UsbAudioEntity*> pathBetween (int from, int to) const;
};

/** Reads a USB device's descriptors as sysfs gives them in its `descriptors` file: the device
    descriptor, then each configuration descriptor with everything that follows it. The first
    configuration with an audio control interface (class 1, subclass 1) of Audio Class 1 counts;
    nothing when there is none or the bytes are malformed before it. */
std::optional<UsbAudioTopology> parseUsbAudioTopology (const uint8_t* data, size_t size);
