#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <optional>

/** The rate the PipeWire sound server runs its devices at, read and changed through its
    "settings" metadata with the pw-metadata tool. A device is opened at the forced rate
    (clock.force-rate) when one is set, else at the default rate (clock.rate).

    Asking the server starts the tool, which takes tens of milliseconds, and the panel asks for
    the rate at every read-back: so an answer, or the lack of a server, is kept for a second,
    and a rate forced here is known at once. The tool gets at most a second to answer.
    Thread-safe. */
class PipeWireRate
{
public:
    /** tool: the pw-metadata program, looked up on PATH unless it is a full path. */
    explicit PipeWireRate (juce::String tool = "pw-metadata");

    /** The rate a device would be opened with now; nothing when no PipeWire server answers. */
    std::optional<double> getOpeningRate();

    /** Forces the rate; false when no PipeWire server took it. */
    bool forceRate (double hz);

private:
    std::optional<juce::String> run (const juce::StringArray& arguments) const;
    void remember (std::optional<double> rate);

    const juce::String tool;
    std::mutex lock;
    std::optional<double> openingRate;
    std::optional<juce::uint32> answeredAt;   ///< when the server last answered, or failed to
};
