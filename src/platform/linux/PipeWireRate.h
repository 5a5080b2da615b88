#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The rate the PipeWire sound server runs its devices at, read and changed through its
    "settings" metadata with the pw-metadata tool. A device is opened at the forced rate
    (clock.force-rate) when one is set, else at the default rate (clock.rate).

    Each call asks the server afresh and waits at most a second for the answer. */
class PipeWireRate
{
public:
    /** tool: the pw-metadata program, looked up on PATH unless it is a full path. */
    explicit PipeWireRate (juce::String tool = "pw-metadata");

    /** The rate a device would be opened with now; nothing when no PipeWire server answers. */
    std::optional<double> getOpeningRate() const;

    /** Forces the rate; false when no PipeWire server took it. */
    bool forceRate (double hz) const;

private:
    std::optional<juce::String> run (const juce::StringArray& arguments) const;

    juce::String tool;
};
