/*
 * Turns one typed line into calls on the simulator, and the simulator's snapshots into JSON.
 * runSimCommand splits the line, takes off a leading choice of microphone and picks the verb;
 * "set" goes on to runSet, which reads the values and, for a rate, hands over to setRate. The
 * parsers return nothing for malformed text, and values are checked before the first change, so an
 * error reply leaves the simulator as it was. Nothing is kept here between two commands.
 */
#include "platform/sim/SimCommands.h"

#include "platform/sim/SimCore.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
    using Side = SimulatedKestrola::Side;

    // The whole word must be a finite number: "12dB" fails because strtod stops before its end,
    // and "inf", "nan" or an overflowing "1e999" fail the last test. A missing word arrives as an
    // empty string, since StringArray gives one for an index past its end, and is refused too.
    std::optional<double> parseNumber (const juce::String& text)
    {
        const auto s = text.toStdString();
        char* end = nullptr;
        const double value = std::strtod (s.c_str(), &end);

        if (s.empty() || end != s.c_str() + s.size() || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    std::optional<bool> parseSwitch (const juce::String& text)
    {
        if (text == "0" || text == "1")
            return text == "1";

        return std::nullopt;
    }

    // Reads an unsigned 32-bit status and keeps its bit pattern, so 0xffffffff becomes -1 as an
    // IOReturn.
    std::optional<IOReturn> parseStatus (const juce::String& text)
    {
        const auto s = text.toStdString();
        const bool hex = text.startsWithIgnoreCase ("0x");
        const auto digits = hex ? s.substr (2) : s;

        // Checked by hand because strtoull would accept a sign and wrap "-1" to a huge value. A
        // bare "0x" leaves no digits and is refused.
        if (digits.empty() || ! juce::String (digits).containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789"))
            return std::nullopt;

        // strtoull sets errno on overflow but does not clear it on success, so an old error would
        // otherwise refuse a good number.
        errno = 0;
        const auto value = std::strtoull (digits.c_str(), nullptr, hex ? 16 : 10);

        if (errno != 0 || value > 0xffffffffull)
            return std::nullopt;

        return (IOReturn) value;
    }

    // Gives both sides the same rate, as each side has a rate of its own. The check comes first,
    // so a refused rate changes neither side.
    juce::String setRate (SimulatedKestrola& sim, double hz, int microphone)
    {
        if (hz != 32000.0 && hz != 44100.0 && hz != 48000.0)
            return "error: the microphone runs at 32000, 44100 or 48000 Hz";

        for (const auto side : { Side::input, Side::output })
        {
            if (hz == 32000.0)
            {
                // Like the system's own settings, 32000 Hz goes through the stream format.
                const auto format = linearPcmStereo16 (hz);
                const auto object = SimulatedKestrola::objectOf (side, microphone);
                const AudioObjectPropertyAddress address { kAudioStreamPropertyPhysicalFormat, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMaster };
                sim.audioObjects().setPropertyData (object, address, sizeof (format), &format);
            }
            else
            {
                // The nominal rate serves 44100 and 48000 Hz; by default a side's supportedRates
                // lack 32000, which is why that rate takes the other branch.
                sim.setNominalRate (side, hz, microphone);
            }
        }

        return "ok";
    }

    // Expects words[0] to be "set" and words[1] to exist, which the caller has checked. Later
    // words may be missing: they read as empty, fail to parse and end in the usage reply.
    juce::String runSet (SimulatedKestrola& sim, const juce::StringArray& words, int microphone)
    {
        const auto what = words[1];

        if (what == "in-volume" || what == "out-volume")
        {
            const auto left = parseNumber (words[2]);
            const auto right = parseNumber (words[3]);

            if (words.size() != 4 || ! left || ! right)
                return "error: usage: set " + what + " LEFT RIGHT (dB)";

            // A level the device cannot hold is refused rather than clamped: "ok" would tell the
            // one who typed it that the microphone now has it.
            const auto side = what == "in-volume" ? Side::input : Side::output;
            const auto lowest = (double) SimCore::minimumDb (side);
            const auto highest = (double) SimCore::maximumDb (side);

            // Both channels are checked before either is set. With an input range of 0 to 34 dB,
            // "set in-volume 12 40" is refused for its 40, and the left channel does not move to
            // 12.
            if (*left < lowest || *left > highest || *right < lowest || *right > highest)
                return "error: " + what + " takes " + juce::String ((int) lowest) + " to " + juce::String ((int) highest)
                     + " dB on each channel; nothing was changed";

            // Elements 1 and 2 are the left and right channels; the output's element 0 stays as it
            // is.
            sim.setVolume (side, 1, (float) *left, microphone);
            sim.setVolume (side, 2, (float) *right, microphone);
            return "ok";
        }

        if (what == "signal")
        {
            const auto left = parseNumber (words[3]);
            const auto right = parseNumber (words[4]);
            const auto sideName = words[2];

            if (words.size() != 5 || (sideName != "in" && sideName != "out") || ! left || ! right)
                return "error: usage: set signal in|out LEFT RIGHT (dBFS)";

            // Unlike a volume, a signal level out of range is clamped, to between silenceDb and 0
            // dBFS: -300 becomes -200, and 6 becomes 0.
            const auto asLevel = [] (double value) { return (float) juce::jlimit ((double) SimCore::silenceDb, 0.0, value); };
            sim.setSignal (sideName == "in" ? Side::input : Side::output, asLevel (*left), asLevel (*right), microphone);
            return "ok";
        }

        if (what == "in-mute" || what == "out-mute" || what == "playthru")
        {
            const auto on = parseSwitch (words[2]);

            if (words.size() != 3 || ! on)
                return "error: usage: set " + what + " 0|1";

            if (what == "playthru")
                sim.setPlayThru (*on, microphone);
            else
                sim.setMute (what == "in-mute" ? Side::input : Side::output, *on, microphone);

            return "ok";
        }

        if (what == "rate")
        {
            const auto hz = parseNumber (words[2]);

            if (words.size() != 3 || ! hz)
                return "error: usage: set rate HZ";

            return setRate (sim, *hz, microphone);
        }

        return "error: unknown setting \"" + what + "\" (in-volume, out-volume, in-mute, out-mute, playthru, rate, signal)";
    }
}

juce::String runSimCommand (SimulatedKestrola& sim, const juce::String& line)
{
    // Only spaces and tabs separate words, so the caller must have removed the line ending: "get"
    // with a newline behind it would not match "get".
    const auto words = juce::StringArray::fromTokens (line, " \t", "");
    juce::StringArray command;

    // Two separators in a row yield an empty token; dropping these keeps the word positions and
    // counts below right.
    for (const auto& word : words)
        if (word.isNotEmpty())
            command.add (word);

    if (command.isEmpty())
        return "error: empty command";

    // Index 0, the first microphone, is meant when no serial number is given.
    int microphone = 0;
    const bool chosen = command[0] == "mic";

    if (chosen)
    {
        if (command.size() < 3)
            return "error: usage: mic SERIAL COMMAND (plug, unplug, set, fail-usb, get)";

        microphone = sim.findMicrophone (command[1]);

        if (microphone < 0)
            return "error: no microphone has the serial number \"" + command[1] + "\"";

        // With the prefix gone, the rest reads like a command without one. At least three words
        // were required above, so a verb is left at command[0].
        command.removeRange (0, 2);
    }

    const auto verb = command[0];
    const bool alone = command.size() == 1;

    // A chosen microphone gives its own object alone, without the "microphones" list. Passing true
    // to toString keeps the JSON on one line, as the reply has to be.
    if (alone && verb == "get")
        return chosen ? juce::JSON::toString (simStateAsVar (sim.getSnapshot (microphone)), true) : simStateAsJson (sim);

    if (alone && (verb == "plug" || verb == "unplug"))
    {
        if (verb == "plug")
            sim.plug (microphone);
        else
            sim.unplug (microphone);

        return "ok";
    }

    // Sleep and wake concern the whole system, so after "mic SERIAL" they fall through to the
    // unknown command reply, as do verbs with surplus words.
    if (alone && ! chosen && (verb == "sleep" || verb == "wake"))
    {
        if (verb == "sleep")
            sim.sleep();
        else
            sim.wake();

        return "ok";
    }

    if (verb == "fail-usb")
    {
        const auto status = parseStatus (command[1]);

        // Zero is refused because it means success and could not make a request fail.
        if (command.size() != 2 || ! status || *status == kIOReturnSuccess)
            return "error: usage: fail-usb STATUS (a non-zero status, 0x... or decimal)";

        sim.failUsbNext (UsbFailurePoint::controlRequest, *status, microphone);
        return "ok";
    }

    if (verb == "set" && command.size() >= 2)
    {
        // Attachment is tested before the setting is read, so a misspelt setting on an unplugged
        // microphone is answered with this error.
        if (! sim.isAttached (microphone))
            return "error: the microphone is not attached";

        return runSet (sim, command, microphone);
    }

    return "error: unknown command \"" + verb + "\" (plug, unplug, set, sleep, wake, fail-usb, get, mic)";
}

juce::String simStateAsJson (const SimulatedKestrola& sim)
{
    // The first microphone's state stays at the top, where the scripts of a one-microphone
    // simulator read it; every microphone's, the first included, follows in order.
    auto state = simStateAsVar (sim.getSnapshot (0));
    juce::Array<juce::var> microphones;

    // The first microphone gets a fresh object here. Adding state itself would make the object
    // contain itself, since a var shares its DynamicObject instead of copying it.
    for (int i = 0; i < sim.getMicrophoneCount(); ++i)
        microphones.add (simStateAsVar (sim.getSnapshot (i)));

    state.getDynamicObject()->setProperty ("microphones", microphones);
    return juce::JSON::toString (state, true);
}

// Builds a new object on each call, so the caller may add properties to it, as simStateAsJson
// does.
juce::var simStateAsVar (const SimSnapshot& snapshot)
{
    const auto numbers = [] (auto begin, auto end)
    {
        juce::Array<juce::var> list;

        for (auto it = begin; it != end; ++it)
            list.add ((double) *it);

        return juce::var (list);
    };

    juce::Array<juce::var> requests;

    for (const auto& request : snapshot.usbRequests)
    {
        juce::Array<juce::var> data;

        for (const auto byte : request.data)
            data.add ((int) byte);

        // The var made from entry takes a counted reference and frees the object with the last
        // one, so there is no delete; the same holds for state below.
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("request_type", (int) request.requestType);
        entry->setProperty ("request", (int) request.request);
        entry->setProperty ("value", (int) request.value);
        entry->setProperty ("index", (int) request.index);
        entry->setProperty ("data", data);
        requests.add (juce::var (entry));
    }

    auto* state = new juce::DynamicObject();
    state->setProperty ("serial", snapshot.serial);
    state->setProperty ("port", snapshot.portPath);
    state->setProperty ("identity", snapshot.identity);
    state->setProperty ("attached", snapshot.attached);
    state->setProperty ("in_volume", numbers (std::begin (snapshot.inVolume), std::end (snapshot.inVolume)));
    state->setProperty ("out_volume", numbers (std::begin (snapshot.outVolume), std::end (snapshot.outVolume)));
    // Switches are written as 0 or 1, the form the set command takes.
    state->setProperty ("in_mute", snapshot.inMute ? 1 : 0);
    state->setProperty ("out_mute", snapshot.outMute ? 1 : 0);
    state->setProperty ("playthru", snapshot.playThru ? 1 : 0);
    state->setProperty ("rate_in", snapshot.rateIn);
    state->setProperty ("rate_out", snapshot.rateOut);
    state->setProperty ("monitor", juce::Array<juce::var> { (int) snapshot.monitorLevel[0], (int) snapshot.monitorLevel[1] });
    state->setProperty ("usb", requests);
    // The running total can exceed the length of "usb", because a microphone keeps only its latest
    // maxRecordedRequests requests.
    state->setProperty ("usb_count", (juce::int64) snapshot.usbRequestCount);
    state->setProperty ("meter_open", snapshot.meterOpen);

    // Expects a pointer to two channels, left first. A channel without a set level becomes null in
    // the JSON and keeps its place, so a level on the right alone reads [null, -20.0].
    const auto levels = [] (const std::optional<float>* channels)
    {
        juce::Array<juce::var> list;

        for (int channel = 0; channel < 2; ++channel)
            list.add (channels[channel].has_value() ? juce::var ((double) *channels[channel]) : juce::var());

        return juce::var (list);
    };

    state->setProperty ("signal_in", levels (snapshot.signalIn));
    state->setProperty ("signal_out", levels (snapshot.signalOut));

    return juce::var (state);
}
