#pragma once

#include <juce_core/juce_core.h>
#include <vector>

/** Where a microphone sits on the USB: its serial number (empty when it reports none) and the
    path of the port it is plugged into ("1-2.3"). */
struct UsbPlace
{
    juce::String serial;
    juce::String portPath;

    bool operator== (const UsbPlace& other) const   { return serial == other.serial && portPath == other.portPath; }
};

/** The name every part of the system knows one microphone by while it is attached: "serial:S"
    when it has a serial that no other microphone present shares, otherwise "port:P". The
    serial follows the microphone from port to port; the port path tells apart two that report
    the same serial (or none). present holds every microphone attached, this one included. */
juce::String microphoneIdentity (const UsbPlace& microphone, const std::vector<UsbPlace>& present);
