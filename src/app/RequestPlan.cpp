/*
 * Settings go through one walk in the order given: each value is handed to the parser for its
 * name, which returns the typed value or returns empty and fills the error string all parsers
 * share. The first error ends the walk and drops everything gathered so far. A refusal is milder:
 * the value is well formed but this microphone cannot hold it, so it is noted and the walk goes
 * on. The mute state is carried from one setting to the next, so that a toggle builds on the
 * settings before it.
 */
#include "app/RequestPlan.h"

#include "layout/PanelLayout.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** A decimal number as a person writes one ("12", "-6.5", "+3"): no exponent, no "inf",
        no "nan", no hexadecimal, nothing after it. */
    std::optional<double> decimal (const juce::String& text)
    {
        const auto trimmed = text.trim();
        const auto digits = trimmed.startsWithChar ('-') || trimmed.startsWithChar ('+') ? trimmed.substring (1) : trimmed;

        // With no point both searches give -1 and agree, so "12" passes; "1.2.3" gives 1 and 3 and
        // is refused. The last test stops a lone ".", and a second sign fails containsOnly.
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789.") || digits.indexOfChar ('.') != digits.lastIndexOfChar ('.')
            || ! digits.containsAnyOf ("0123456789"))
            return std::nullopt;

        return trimmed.getDoubleValue();
    }

    // Trims in two passes, so that the point shields the zeros before it: "10.00" becomes "10."
    // and then "10", where a single pass over both characters would leave "1".
    juce::String levelText (double decibels)
    {
        return juce::String (decibels, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    /** One value for both channels, or "L,R". */
    std::optional<std::array<float, 2>> levels (const juce::String& value, double lowest, double highest,
                                                const juce::String& name, juce::String& error)
    {
        juce::StringArray parts;
        parts.addTokens (value, ",", {});

        // An empty value gives no parts at all. "3," gives two, the second empty, and is refused
        // by decimal below.
        if (parts.size() < 1 || parts.size() > 2)
        {
            error = "kestrola: " + name + " takes one level in dB, or two as LEFT,RIGHT, not \"" + value + "\".";
            return std::nullopt;
        }

        std::array<float, 2> result {};

        for (int i = 0; i < 2; ++i)
        {
            // A single part serves both channels: with one part the index is 0 for i = 0 and i =
            // 1.
            const auto& part = parts[juce::jmin (i, parts.size() - 1)];
            const auto number = decimal (part);

            if (! number.has_value())
            {
                error = "kestrola: " + name + " takes one level in dB, or two as LEFT,RIGHT, not \"" + value + "\".";
                return std::nullopt;
            }

            // Both limits are themselves allowed, and the test is made on the double, before the
            // value is narrowed to float.
            if (*number < lowest || *number > highest)
            {
                error = "kestrola: " + name + " " + part.trim() + " dB is outside the microphone's " + levelText (lowest)
                        + " to " + levelText (highest) + " dB.";
                return std::nullopt;
            }

            result[(size_t) i] = (float) *number;
        }

        return result;
    }

    // The words must match exactly, so "On" is refused. The state in now matters for toggle alone.
    std::optional<bool> switchValue (const juce::String& value, bool now, const juce::String& name, juce::String& error)
    {
        if (value == "on")
            return true;

        if (value == "off")
            return false;

        if (value == "toggle")
            return ! now;

        error = "kestrola: " + name + " takes on, off or toggle, not \"" + value + "\".";
        return std::nullopt;
    }

    /** The knob's level for "off" or a percentage, as the knob shows it: off is 0; a
        percentage is the lowest level whose readout shows it, and 0 % is the lowest level
        that is not off. */
    std::optional<int> monitoringLevel (const juce::String& value, juce::String& error)
    {
        if (value == "off")
            return 0;

        const auto trimmed = value.trim();

        // containsOnly is true of an empty text, hence the first test. The length limit comes
        // before the second conversion, so a long row of digits cannot overflow it: "007" is taken
        // as 7, "0100" is refused.
        if (trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789") && trimmed.length() <= 3 && trimmed.getIntValue() <= 100)
            return juce::jmax (1, (int) PanelLayout::knobValueForPercent (trimmed.getIntValue()));

        error = "kestrola: monitoring takes off or a whole number from 0 to 100, not \"" + value + "\".";
        return std::nullopt;
    }

    /** Levels for a side whose volume may be one value for both channels: a pair that differs
        there cannot be made, and says so in refusal instead. */
    std::optional<std::array<float, 2>> levelsFor (bool shared, const std::optional<std::array<float, 2>>& wanted,
                                                   const juce::String& name, const juce::String& part, juce::String& refusal)
    {
        refusal.clear();

        // An empty wanted passes through, as levels has then already set the error. The parsed
        // numbers are compared, not the text, so "12,12.0" counts as one value.
        if (! shared || ! wanted.has_value() || (*wanted)[0] == (*wanted)[1])
            return wanted;

        refusal = "kestrola: " + name + " " + levelText ((*wanted)[0]) + "," + levelText ((*wanted)[1]) + ": this microphone's "
                  + part + " is one value for both sides, so they cannot differ; it was left as it was.";
        return std::nullopt;
    }

    // Called for each level setting even when refusal is empty, because that call removes an
    // earlier entry: "3,4" followed by "5" on a shared side leaves no refusal. A name has at most
    // one entry.
    void noteRefusal (std::vector<std::pair<juce::String, juce::String>>& notTaken, const juce::String& name, const juce::String& refusal)
    {
        // A later setting of a name wins, its refusal with it.
        notTaken.erase (std::remove_if (notTaken.begin(), notTaken.end(), [&] (auto& entry) { return entry.first == name; }), notTaken.end());

        if (refusal.isNotEmpty())
            notTaken.emplace_back (name, refusal);
    }

    std::optional<double> rate (const juce::String& value, juce::String& error)
    {
        if (value == "44100")
            return 44100.0;

        if (value == "48000")
            return 48000.0;

        error = "kestrola: rate takes 44100 or 48000, not \"" + value + "\".";
        return std::nullopt;
    }
}

// The names must match the branches in planRequest: this list only supplies the error text, so a
// name added here alone is still answered as unknown.
juce::StringArray requestSettingNames()
{
    return { "input-gain", "output-level", "input-mute", "output-mute", "monitoring", "rate" };
}

// No error depends on now, which decides just what a toggle gives and whether a differing pair is
// refused. A caller can therefore check the settings against a default snapshot before the real
// state is known. No settings give a valid plan without changes.
RequestPlan planRequest (const std::vector<std::pair<juce::String, juce::String>>& settings, const MicrophoneSnapshot& now)
{
    RequestPlan plan;
    auto& changes = plan.changes;
    auto& error = plan.error;
    // Working copies, since now stays as it was read. Muted at first, two toggles in a row give
    // off and then on.
    bool inputMuted = now.inputMuted;
    bool outputMuted = now.outputMuted;

    for (const auto& [name, value] : settings)
    {
        juce::String refusal;

        if (name == "input-gain")
        {
            const auto wanted = levels (value, PanelLayout::inputMinDb, PanelLayout::inputMaxDb, name, error);
            // The result is assigned even when empty, so a refused pair also drops an earlier
            // level of the same name: "5" and then "3,4" on a shared side leaves the gain out of
            // the changes.
            changes.inputGainDb = levelsFor (now.inputGainShared, wanted, name, "input gain", refusal);
            noteRefusal (plan.notTaken, name, refusal);
        }
        else if (name == "output-level")
        {
            const auto wanted = levels (value, PanelLayout::outputMinDb, PanelLayout::outputMaxDb, name, error);
            changes.outputLevelDb = levelsFor (now.outputLevelShared, wanted, name, "output level", refusal);
            noteRefusal (plan.notTaken, name, refusal);
        }
        else if (name == "input-mute")
            changes.inputMuted = switchValue (value, inputMuted, name, error);
        else if (name == "output-mute")
            changes.outputMuted = switchValue (value, outputMuted, name, error);
        else if (name == "monitoring")
            changes.monitoringLevel = monitoringLevel (value, error);
        else if (name == "rate")
            changes.rate = rate (value, error);
        else
            error = "kestrola: unknown setting \"" + name + "\"; the settings are " + requestSettingNames().joinIntoString (", ") + ".";

        // Tested after each setting, so the message is about the first bad one. The plan returned
        // is a new one, without the changes and refusals already gathered.
        if (error.isNotEmpty())
            return { {}, error + " Nothing was changed.", {} };

        // Until a mute setting has been read, the optional is empty and the snapshot's state is
        // kept.
        inputMuted = changes.inputMuted.value_or (inputMuted);
        outputMuted = changes.outputMuted.value_or (outputMuted);
    }

    return plan;
}
