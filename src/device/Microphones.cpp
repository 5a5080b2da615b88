/*
 * Keeps the list of attached microphones and decides which of them the panel shows. Arrivals and
 * removals change only the list; the followed identity outlives a removal, so the same microphone
 * is taken again when it returns.
 */
#include "device/Microphones.h"

#include <BuildConstants.h>

namespace
{
    std::vector<AttachedMicrophone> attached;
    std::optional<juce::String> followed;
    juce::String preferred;
}

std::vector<AttachedMicrophone> attachedMicrophones()
{
    return attached;
}

std::optional<AttachedMicrophone> followedAttachedMicrophone()
{
    for (const auto& microphone : attached)
        if (followed.has_value() && microphone.identity == *followed)
            return microphone;

    return std::nullopt;
}

std::optional<juce::String> followedMicrophone()
{
    return followed;
}

void setPreferredMicrophone (const juce::String& identity)
{
    preferred = identity;
}

void noteMicrophoneArrived (const AttachedMicrophone& microphone)
{
    for (auto& known : attached)
    {
        if (known.identity == microphone.identity)
        {
            // Replaced in place, so a repeated arrival refreshes the serial number without adding
            // a second entry or changing the order.
            known = microphone;
            return;
        }
    }

    attached.push_back (microphone);
}

void noteMicrophoneRemoved (const juce::String& identity)
{
    std::erase_if (attached, [&] (const AttachedMicrophone& m) { return m.identity == identity; });
}

void followMicrophone (const juce::String& identity)
{
    followed = identity;
}

std::optional<juce::String> microphoneToShow (const juce::StringArray& found)
{
    // A followed microphone that is not found yields nothing rather than another one, which keeps
    // the panel from switching by itself.
    if (followed.has_value())
        return found.contains (*followed) ? followed : std::nullopt;

    if (found.contains (preferred))
        return preferred;

    if (found.isEmpty())
        return std::nullopt;

    return found[0];
}

void resetMicrophones()
{
    attached.clear();
    followed.reset();
}

juce::String defaultMicrophoneName (const juce::String& serial)
{
    // Other characters go before the last four are taken: "A12-345B" gives "12345" and so "2345",
    // while "A7" gives just "7".
    const auto digits = serial.retainCharacters ("0123456789");
    const juce::String product (BuildConstants::productName);
    return digits.isEmpty() ? product : product + " " + digits.getLastCharacters (4);
}
