#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <vector>

// Which microphone the panel shows when several are attached. Each one is known by its identity
// (see microphoneIdentity); a backend that cannot tell microphones apart reports an empty one,
// and all its microphones then count as one, as with a single microphone. Everything here runs
// on the message thread.

/** A microphone the presence service reported attached: its identity and its serial number. */
struct AttachedMicrophone
{
    juce::String identity;
    juce::String serial;
};

/** The microphones attached now, in the order they arrived. */
std::vector<AttachedMicrophone> attachedMicrophones();

/** The attached microphone the panel follows (see followedMicrophone), or none while it is away. */
std::optional<AttachedMicrophone> followedAttachedMicrophone();

/** The identity of the microphone the panel shows, or waits for once it went; empty before
    the first one was shown. The lookup of the audio objects takes this one's and no other's. */
std::optional<juce::String> followedMicrophone();

/** The microphone to show first at start when it is attached (the user's stored choice); with
    none, or when it is not attached, the first one found is shown. */
void setPreferredMicrophone (const juce::String& identity);

/** Notes an arrival or removal of a microphone reported by the presence service. */
void noteMicrophoneArrived (const AttachedMicrophone& microphone);
void noteMicrophoneRemoved (const juce::String& identity);

/** The lookup settles on a microphone: from now on the panel follows it. */
void followMicrophone (const juce::String& identity);

/** Which identity the lookup takes among those found, in listing order: the followed one when
    there is one (or nothing when it is not among them), else the preferred one when found, else
    the first found. */
std::optional<juce::String> microphoneToShow (const juce::StringArray& found);

/** Forgets the attached microphones and the followed one, for a panel made anew; the preferred
    one is the panel's to set. */
void resetMicrophones();

/** The name a microphone has until the user gives it one: "Kestrola" and the last four digits
    of its serial number, or "Kestrola" alone without one. */
juce::String defaultMicrophoneName (const juce::String& serial);
