#include "platform/linux/PipeWireRate.h"

namespace
{
    constexpr int answerTimeoutMs = 1000;
    constexpr juce::uint32 answerLifetimeMs = 1000;

    /** The value of a key of object 0 in pw-metadata's listing, e.g. from
        "update: id:0 key:'clock.rate' value:'48000' type:''". */
    std::optional<juce::String> settingOf (const juce::String& listing, const juce::String& key)
    {
        for (const auto& line : juce::StringArray::fromLines (listing))
            if (line.contains ("id:0 ") && line.contains ("key:'" + key + "'"))
                return line.fromFirstOccurrenceOf ("value:'", false, false).upToFirstOccurrenceOf ("'", false, false);

        return std::nullopt;
    }
}

PipeWireRate::PipeWireRate (juce::String t)
    : tool (std::move (t))
{
}

std::optional<juce::String> PipeWireRate::run (const juce::StringArray& arguments) const
{
    juce::ChildProcess process;
    juce::StringArray command { tool, "--name", "settings" };
    command.addArray (arguments);

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return std::nullopt;

    // The answer is a few lines, well within the pipe's buffer, so the tool never waits for us.
    if (! process.waitForProcessToFinish (answerTimeoutMs))
    {
        process.kill();
        return std::nullopt;
    }

    const auto output = process.readAllProcessOutput();

    if (process.getExitCode() != 0)
        return std::nullopt;

    return output;
}

void PipeWireRate::remember (std::optional<double> rate)
{
    openingRate = rate;
    answeredAt = juce::Time::getMillisecondCounter();
}

std::optional<double> PipeWireRate::getOpeningRate()
{
    const std::scoped_lock guard (lock);

    if (answeredAt && juce::Time::getMillisecondCounter() - *answeredAt < answerLifetimeMs)
        return openingRate;

    std::optional<double> rate;

    if (const auto listing = run ({ "0" }))
    {
        for (const auto* key : { "clock.force-rate", "clock.rate" })
        {
            if (const auto value = settingOf (*listing, key); value && value->getDoubleValue() > 0.0)
            {
                rate = value->getDoubleValue();
                break;
            }
        }
    }

    remember (rate);
    return rate;
}

bool PipeWireRate::forceRate (double hz)
{
    const std::scoped_lock guard (lock);
    const auto rounded = juce::roundToInt (hz);

    if (! run ({ "0", "clock.force-rate", juce::String (rounded) }))
    {
        remember (std::nullopt);
        return false;
    }

    remember ((double) rounded);
    return true;
}
