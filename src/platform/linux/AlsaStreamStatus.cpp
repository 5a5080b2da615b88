/*
 * Turns the driver's stream text into at most one rate per direction. The parser walks a file line
 * by line, remembering which direction's section it is in and whether that section runs. The
 * reader then merges the files of a card, and a rate from an earlier file stands over one from a
 * later file.
 */
#include "platform/linux/AlsaStreamStatus.h"

#include "platform/StandardSampleRates.h"
#include "platform/TextNumbers.h"
#include "platform/linux/DriverText.h"

#include <cmath>

namespace
{
    // Compares the measurement with each standard rate's own band and takes the first that fits.
    // Against a standard 48000 the band is 240 either way, so 47990 becomes 48000. A measurement
    // outside every band comes back unchanged.
    double nearestStandardRate (double measured)
    {
        for (const auto standard : standardSampleRates)
            if (std::abs (measured - standard) <= standard * 0.005)
                return standard;

        return measured;
    }
}

AlsaStreamRates parseAlsaStreamStatus (const juce::String& text)
{
    AlsaStreamRates rates;
    std::optional<double>* direction = nullptr;
    bool running = false;

    for (const auto& rawLine : juce::StringArray::fromLines (text))
    {
        const auto line = rawLine.trim();

        // A direction's section starts unindented; its interfaces and formats follow indented.
        if (rawLine.startsWith ("Playback:") || rawLine.startsWith ("Capture:"))
        {
            direction = rawLine.startsWith ("Playback:") ? &rates.playback : &rates.capture;
            // A new section must not inherit the running state of the one before it; its own
            // Status line sets it.
            running = false;
        }
        else if (line.startsWith ("Status:"))
        {
            running = line.fromFirstOccurrenceOf (":", false, false).trim() == "Running";
        }
        else if (line.startsWith ("Momentary freq") && running && direction != nullptr && ! direction->has_value())
        {
            // The text is the driver's, but a device can make it print anything: "inf" and
            // numbers past a double's range are no rate.
            const auto hz = TextNumbers::leadingDecimal (line.fromFirstOccurrenceOf ("=", false, false).toStdString());

            if (hz && *hz > 0.0)
                *direction = nearestStandardRate (*hz);
        }
    }

    return rates;
}

AlsaStreamRates readAlsaStreamRates (const juce::File& cardFolder)
{
    AlsaStreamRates rates;

    // Counts up from stream0 until a number has no file, so a gap in the numbering ends the
    // search. A file that exists but yields no text adds no rate and the count goes on.
    for (int i = 0;; ++i)
    {
        const auto file = cardFolder.getChildFile ("stream" + juce::String (i));

        if (! file.existsAsFile())
            return rates;

        const auto one = parseAlsaStreamStatus (readDriverText (file));

        if (! rates.playback)
            rates.playback = one.playback;

        if (! rates.capture)
            rates.capture = one.capture;
    }
}
