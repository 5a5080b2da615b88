#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Reads a file the kernel makes up as it is read: /proc files, sysfs text attributes and sysfs
    binary attributes (a USB device's "descriptors"). Their size as stat reports it is no guide:
    /proc files report 0 bytes and a binary attribute its largest possible size, so the
    framework's whole-file reads, which insist on that size, find them empty. This reads until the
    end of the file instead. */
namespace KernelFile
{
    /** Larger than anything the kernel writes for a sound card or a USB device; a file that goes
        on past it is not one of those. */
    constexpr size_t maximumSize = 1 << 20;

    /** The file's bytes up to its end; nothing when it cannot be opened or read, or holds more
        than maxBytes. */
    std::optional<juce::MemoryBlock> read (const juce::File& file, size_t maxBytes = maximumSize);
}
