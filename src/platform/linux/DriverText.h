#pragma once

#include <juce_core/juce_core.h>

/** The text of a file that the kernel writes for a device (under /proc/asound or sysfs). Parts of
    it come from the device, so it may hold any bytes: text that is not valid UTF-8 has every
    byte outside ASCII replaced by '?', because the framework's strings walk invalid UTF-8 past
    their end. Valid UTF-8 (a device's name in another script) is kept as it is; the text ends at
    the first NUL. */
juce::String driverText (const void* data, size_t size);

/** driverText() of a whole file; empty when it cannot be read. */
juce::String readDriverText (const juce::File& file);
