/*
 * Renders a report that is already filled in, as lines for a reader or as JSON for a script. Both
 * forms round levels through the same helper and treat monitoring alike: no level is unknown, 0 or
 * less is off, and anything above becomes the knob's percentage. Neither looks at
 * controls.readable, so the caller must check it first, as tellState does.
 */
#include "app/StateReport.h"

#include "layout/PanelLayout.h"

namespace
{
    /** A level to a hundredth of a dB, without the float's noise: "12", "-6.5". */
    double rounded (float decibels)
    {
        // Widening a float 12.1 gives about 12.1000004; times 100 and rounded that is 1210, and so
        // 12.1 again.
        return std::round ((double) decibels * 100.0) / 100.0;
    }

    juce::String decibelText (float decibels)
    {
        // + 0.0 makes a negative zero a zero: "-0.0 dB" reads as a fault.
        const auto value = rounded (decibels) + 0.0;
        // One decimal unless the hundredths are needed: -6.5 gives -65 exactly and prints "-6.5",
        // while -6.25 gives -62.5, which rounding changes, and prints "-6.25".
        return juce::String (value, std::round (value * 10.0) == value * 10.0 ? 1 : 2);
    }

    // Index 0 is left and 1 is right, the same order as the levels planRequest makes.
    juce::String pairText (const float (&levels)[2])
    {
        return decibelText (levels[0]) + " dB left, " + decibelText (levels[1]) + " dB right";
    }

    juce::String onOff (bool on)
    {
        return on ? "on" : "off";
    }

    // The unique_ptr owns the object until release hands it to the var, which counts references
    // and deletes it with the last one.
    juce::var namedVar (const NamedMicrophone& microphone)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("name", microphone.name);
        object->setProperty ("identity", microphone.identity);
        return juce::var (object.release());
    }

    juce::var levelsVar (const float (&levels)[2])
    {
        return juce::Array<juce::var> { rounded (levels[0]), rounded (levels[1]) };
    }
}

juce::String StateReport::text() const
{
    // Prepared first and replaced below when a level is present, so a reason given beside a known
    // level is not shown. A given reason comes before the play-through one.
    juce::String monitoring = monitoringUnknownBecause.isNotEmpty() ? "unknown (" + monitoringUnknownBecause + ")"
                            : controls.playThrough ? "unknown (play-through is on; the microphone does not tell its level)"
                                                   : "unknown (the microphone does not tell its level)";

    // Just 0 and below are off; the lowest level that is not off goes through the percentage,
    // which keeps "OFF" apart from a readout of 0.
    if (monitoringLevel.has_value())
        monitoring = *monitoringLevel <= 0 ? juce::String ("OFF") : juce::String (PanelLayout::monitoringPercent (*monitoringLevel));

    juce::String result;
    result << shown.name << " (" << shown.identity << ")\n"
           << "Input gain:    " << pairText (controls.inputGainDb) << "\n"
           << "Input mute:    " << onOff (controls.inputMuted) << "\n"
           << "Output level:  " << pairText (controls.outputLevelDb) << "\n"
           << "Output mute:   " << onOff (controls.outputMuted) << "\n"
           << "Monitoring:    " << monitoring << "\n"
           << "Play-through:  " << onOff (controls.playThrough) << "\n"
           << "Sample rate:   " << (controls.rate.has_value() ? juce::String ((int) *controls.rate) + " Hz" : juce::String ("unknown")) << "\n";

    for (const auto& other : others)
        result << "Also attached: " << other.name << " (" << other.identity << ")\n";

    return result;
}

juce::String StateReport::json() const
{
    // Stays void when the level is unknown, which is written as null. The reason for it appears in
    // the text form alone.
    juce::var monitoring;

    if (monitoringLevel.has_value())
        monitoring = *monitoringLevel <= 0 ? juce::var ("off") : juce::var (PanelLayout::monitoringPercent (*monitoringLevel));

    // With no other microphone the key is still written, with an empty array.
    juce::Array<juce::var> otherMicrophones;

    for (const auto& other : others)
        otherMicrophones.add (namedVar (other));

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("microphone", namedVar (shown));
    object->setProperty ("input-gain", levelsVar (controls.inputGainDb));
    object->setProperty ("input-mute", controls.inputMuted);
    object->setProperty ("output-level", levelsVar (controls.outputLevelDb));
    object->setProperty ("output-mute", controls.outputMuted);
    object->setProperty ("monitoring", monitoring);
    object->setProperty ("play-through", controls.playThrough);
    object->setProperty ("rate", controls.rate.has_value() ? juce::var ((int) *controls.rate) : juce::var());
    object->setProperty ("other-microphones", otherMicrophones);
    // The true asks for everything on one line; the temporary var takes over the object and frees
    // it after the text is made.
    return juce::JSON::toString (juce::var (object.release()), true) + "\n";
}
