/*
 * Follows a microphone request from the command line to the values for the device.
 * RequestArguments turns words into a MicrophoneRequest or an error, RequestWire carries the
 * request and its answer between processes as JSON, and planRequest turns the pairs of name and
 * value into typed changes. Parsing looks at the form: "monitoring=a=b" passes there, and it is
 * planRequest that judges values. planRequest also needs a MicrophoneSnapshot, because a toggle
 * and a level shared by both sides depend on the microphone's present state.
 */
#include "app/MicrophoneRequest.h"
#include "app/RequestPlan.h"

#include <gtest/gtest.h>

namespace
{
    using Settings = std::vector<std::pair<juce::String, juce::String>>;

    // Splits a line roughly as a shell would: a blank inside quotes does not divide, and the
    // quotes are then taken off. --microphone "Kestrola 0002" gives two words, the second without
    // quotes.
    juce::StringArray words (const char* line)
    {
        juce::StringArray result;
        result.addTokens (line, " ", "\"");
        result.trim();
        // An empty line must give an empty list, not a list holding one empty word.
        result.removeEmptyStrings();

        for (auto& word : result)
            word = word.unquoted();

        return result;
    }
}

TEST (RequestArguments, ReadTheCommandLineOrSayWhatIsWrongWithIt)
{
    // A valid line is compared in settings, microphone and json, and its error stays unused. For a
    // wrong line error is a part of the message, and the other fields are not looked at.
    struct Case { const char* line; bool valid; Settings settings; const char* microphone; bool json; const char* error; };
    const Case cases[] {
        { "--status", true, {}, "", false, "" },
        { "--status --json", true, {}, "", true, "" },
        { "--json", true, {}, "", true, "" },
        { "--set input-gain=12", true, { { "input-gain", "12" } }, "", false, "" },
        { "--set input-gain=10,12 output-mute=toggle --json", true, { { "input-gain", "10,12" }, { "output-mute", "toggle" } }, "", true, "" },
        { "--microphone \"Kestrola 0002\" --set rate=44100", true, { { "rate", "44100" } }, "Kestrola 0002", false, "" },
        { "--microphone=KT2404000002 --status", true, {}, "KT2404000002", false, "" },
        // A value holding "=" keeps it: only the first one divides the name from the value.
        { "--set monitoring=a=b", true, { { "monitoring", "a=b" } }, "", false, "" },
        { "--set", false, {}, "", false, "--set needs at least one NAME=VALUE" },
        { "--set input-gain", false, {}, "", false, "is not NAME=VALUE" },
        { "input-gain=12", false, {}, "", false, "put --set before it" },
        { "--status --loud", false, {}, "", false, "unknown argument \"--loud\"" },
        { "--status /defaults", false, {}, "", false, "unknown argument \"/defaults\"" },
        { "--microphone", false, {}, "", false, "--microphone needs a name" },
        { "--microphone a --microphone b --status", false, {}, "", false, "given twice" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto arguments = words (c.line);
        // Each valid line must be recognised as a request. For a wrong line either answer passes,
        // as what counts there is the error from parse.
        EXPECT_TRUE (RequestArguments::asksForRequest (arguments) || ! c.valid);

        const auto parsed = RequestArguments::parse (arguments);
        // ASSERT, because the code below reads through parsed.request, which is empty when parsing
        // failed.
        ASSERT_EQ (parsed.request.has_value(), c.valid) << parsed.error;

        if (c.valid)
        {
            EXPECT_EQ (parsed.request->settings, c.settings);
            EXPECT_EQ (parsed.request->microphone, juce::String (c.microphone));
            EXPECT_EQ (parsed.request->json, c.json);
        }
        else
        {
            EXPECT_TRUE (parsed.error.contains (c.error)) << parsed.error;
        }
    }
}

TEST (RequestArguments, TheOtherArgumentsAreNoRequest)
{
    // "--geometry" shows that leading dashes do not make a request; the option has to be one of
    // the request's own.
    for (const auto* line : { "", "/defaults", "/default", "--help", "--version", "--geometry" })
        EXPECT_FALSE (RequestArguments::asksForRequest (words (line))) << line;
}

TEST (RequestWire, TheRequestAndTheAnswerArriveAsTheyWereGiven)
{
    // Quotes, a newline, a backslash, text past ASCII and an empty value: JSON carries them all.
    const MicrophoneRequest request { { { "input-gain", "10,12" }, { "na\"me", "va\\lue\nnext" }, { "rate", "" } },
                                      juce::String::fromUTF8 ("Studio \xe2\x80\x94 \"left\""), true };
    // decodeRequest returns an optional, and an empty one is unequal to the request, so a failed
    // decoding fails here too.
    EXPECT_EQ (RequestWire::decodeRequest (RequestWire::encode (request)), request);

    // The fourth field is left out and stays false, which is checked after the round trip.
    const RequestAnswer answer { 2, juce::String::fromUTF8 ("line one\nline \xe2\x9c\x93\n"), "kestrola: \"x\"\n" };
    const auto decoded = RequestWire::decodeAnswer (RequestWire::encode (answer));
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->status, answer.status);
    EXPECT_EQ (decoded->out, answer.out);
    EXPECT_EQ (decoded->err, answer.err);
    EXPECT_FALSE (decoded->microphoneComing);

    const RequestAnswer coming { 3, {}, "kestrola: no Kestrola microphone is ready.\n", true };
    EXPECT_TRUE (RequestWire::decodeAnswer (RequestWire::encode (coming))->microphoneComing);

    // A panel that does not tell it: nothing is coming.
    EXPECT_FALSE (RequestWire::decodeAnswer ("{\"status\": 3, \"out\": \"\", \"err\": \"\"}")->microphoneComing);

    // Each text goes to both decoders. The last two are sound JSON of the wrong shape: settings as
    // a number, and a pair with a name but no value.
    for (const auto* broken : { "", "{", "[]", "{\"settings\": 3, \"microphone\": \"\", \"json\": false}",
                                "{\"settings\": [[\"a\"]], \"microphone\": \"\", \"json\": false}" })
    {
        EXPECT_FALSE (RequestWire::decodeRequest (broken).has_value()) << broken;
        EXPECT_FALSE (RequestWire::decodeAnswer (broken).has_value()) << broken;
    }
}

TEST (RequestPlan, EachSettingBecomesTheDevicesValueOrTheWholeRequestIsRefused)
{
    // The two mutes start out different, so a toggle has to give false for the input and true for
    // the output. One that ignored the snapshot would get one of them wrong.
    MicrophoneSnapshot now;
    now.inputMuted = true;
    now.outputMuted = false;

    using Levels = std::optional<std::array<float, 2>>;
    // An empty optional means that the plan leaves this setting alone, and an empty error means
    // that the plan is valid.
    struct Case
    {
        Settings settings;
        Levels inputGain, outputLevel;
        std::optional<bool> inputMuted, outputMuted;
        std::optional<int> monitoring;
        std::optional<double> rate;
        const char* error;
    };

    // One level goes to both sides, so "12" gives 12 and 12. The last setting of a name wins, and
    // "+3" is a plain 3, not a step up from the 34 before it. Monitoring keeps off (0) apart from
    // 0 % (1), and 50 % is 2816, half of the top 5632. "1e1", "0x10" and "nan" are refused
    // although common number parsers read them.
    const Case cases[] {
        { { { "input-gain", "12" } }, std::array { 12.0f, 12.0f }, {}, {}, {}, {}, {}, "" },
        { { { "input-gain", "10,12.5" } }, std::array { 10.0f, 12.5f }, {}, {}, {}, {}, {}, "" },
        { { { "input-gain", "0" }, { "output-level", "-40,0" } }, std::array { 0.0f, 0.0f }, std::array { -40.0f, 0.0f }, {}, {}, {}, {}, "" },
        { { { "input-gain", "34" }, { "input-gain", "+3" } }, std::array { 3.0f, 3.0f }, {}, {}, {}, {}, {}, "" },
        { { { "input-mute", "toggle" }, { "output-mute", "toggle" } }, {}, {}, false, true, {}, {}, "" },
        // Toggled twice: each toggle turns what the one before left.
        { { { "input-mute", "toggle" }, { "output-mute", "toggle" }, { "input-mute", "toggle" }, { "output-mute", "toggle" } }, {}, {}, true, false, {}, {}, "" },
        { { { "input-mute", "off" }, { "input-mute", "toggle" } }, {}, {}, true, {}, {}, {}, "" },
        { { { "output-mute", "on" } }, {}, {}, {}, true, {}, {}, "" },
        // As the knob shows it: off, 0 % the lowest level that is on, 100 % the top.
        { { { "monitoring", "off" } }, {}, {}, {}, {}, 0, {}, "" },
        { { { "monitoring", "0" } }, {}, {}, {}, {}, 1, {}, "" },
        { { { "monitoring", "50" } }, {}, {}, {}, {}, 2816, {}, "" },
        { { { "monitoring", "100" } }, {}, {}, {}, {}, 5632, {}, "" },
        { { { "rate", "44100" } }, {}, {}, {}, {}, {}, 44100.0, "" },
        { { { "rate", "48000" } }, {}, {}, {}, {}, {}, 48000.0, "" },

        { { { "input-gain", "34.01" } }, {}, {}, {}, {}, {}, {}, "input-gain 34.01 dB is outside the microphone's 0 to 34 dB. Nothing was changed." },
        { { { "input-gain", "-1" } }, {}, {}, {}, {}, {}, {}, "outside the microphone's 0 to 34 dB" },
        { { { "output-level", "5" } }, {}, {}, {}, {}, {}, {}, "outside the microphone's -40 to 0 dB" },
        { { { "output-level", "-6,-41" } }, {}, {}, {}, {}, {}, {}, "output-level -41 dB is outside" },
        { { { "input-gain", "1,2,3" } }, {}, {}, {}, {}, {}, {}, "one level in dB, or two as LEFT,RIGHT" },
        { { { "input-gain", "" } }, {}, {}, {}, {}, {}, {}, "one level in dB" },
        { { { "input-gain", "loud" } }, {}, {}, {}, {}, {}, {}, "one level in dB" },
        { { { "input-gain", "nan" } }, {}, {}, {}, {}, {}, {}, "one level in dB" },
        { { { "input-gain", "1e1" } }, {}, {}, {}, {}, {}, {}, "one level in dB" },
        { { { "input-gain", "0x10" } }, {}, {}, {}, {}, {}, {}, "one level in dB" },
        { { { "input-gain", "1..2" } }, {}, {}, {}, {}, {}, {}, "one level in dB" },
        { { { "input-mute", "yes" } }, {}, {}, {}, {}, {}, {}, "input-mute takes on, off or toggle, not \"yes\"" },
        { { { "monitoring", "101" } }, {}, {}, {}, {}, {}, {}, "monitoring takes off or a whole number from 0 to 100" },
        { { { "monitoring", "-1" } }, {}, {}, {}, {}, {}, {}, "monitoring takes off" },
        { { { "monitoring", "12.5" } }, {}, {}, {}, {}, {}, {}, "monitoring takes off" },
        { { { "rate", "96000" } }, {}, {}, {}, {}, {}, {}, "rate takes 44100 or 48000" },
        { { { "gain", "3" } }, {}, {}, {}, {}, {}, {}, "unknown setting \"gain\"; the settings are input-gain, output-level, input-mute, output-mute, monitoring, rate." },
        // One bad setting among good ones: nothing at all.
        { { { "input-mute", "on" }, { "rate", "44100" }, { "output-level", "-50" } }, {}, {}, {}, {}, {}, {}, "output-level -50 dB" },
    };

    for (const auto& c : cases)
    {
        juce::String line;

        // Rebuilds the settings as typed, so that a failure names its case.
        for (const auto& [name, value] : c.settings)
            line << name << "=" << value << " ";

        SCOPED_TRACE (line.toStdString());
        const auto plan = planRequest (c.settings, now);

        if (*c.error != '\0')
        {
            EXPECT_FALSE (plan.isValid());
            EXPECT_TRUE (plan.error.contains (c.error)) << plan.error;
            // The sentence is a promise to the user, and the next check holds the plan to it.
            EXPECT_TRUE (plan.error.endsWith ("Nothing was changed.")) << plan.error;
            // In the last case a good mute and a good rate come before the bad level, so changes
            // must come back empty and not filled up to the first error.
            EXPECT_FALSE (plan.changes.inputMuted.has_value() || plan.changes.rate.has_value() || plan.changes.inputGainDb.has_value());
            continue;
        }

        ASSERT_TRUE (plan.isValid()) << plan.error;
        // Comparing whole optionals also catches a change to a setting that the request did not
        // name.
        EXPECT_EQ (plan.changes.inputGainDb, c.inputGain);
        EXPECT_EQ (plan.changes.outputLevelDb, c.outputLevel);
        EXPECT_EQ (plan.changes.inputMuted, c.inputMuted);
        EXPECT_EQ (plan.changes.outputMuted, c.outputMuted);
        EXPECT_EQ (plan.changes.monitoringLevel, c.monitoring);
        EXPECT_EQ (plan.changes.rate, c.rate);
    }
}

TEST (RequestPlan, TwoLevelsThatDifferOnASideOfOneValueAreNotTakenAndTheOtherSettingsAre)
{
    // Both flags say that the device has one value for the left and right side, so a pair can be
    // taken only if its halves are equal.
    MicrophoneSnapshot shared;
    shared.inputGainShared = true;
    shared.outputLevelShared = true;

    using Levels = std::optional<std::array<float, 2>>;
    // notTaken holds a part of each expected message, in the order the plan lists them. Empty
    // levels mean that the plan does not touch that level.
    struct Case { const char* what; Settings settings; Levels inputGain, outputLevel; std::vector<const char*> notTaken; };
    // "-6,-6" is taken, as equal halves fit into one value. In the last case the refused pair also
    // takes away the 11 set before it, so the level stays as it was.
    const Case cases[] {
        { "one value for both", { { "input-gain", "12" }, { "output-level", "-6,-6" } }, std::array { 12.0f, 12.0f }, std::array { -6.0f, -6.0f }, {} },
        { "two that differ", { { "input-gain", "10,12" }, { "output-mute", "on" } }, {}, {},
          { "kestrola: input-gain 10,12: this microphone's input gain is one value for both sides, so they cannot differ; it was left as it was." } },
        { "both sides", { { "input-gain", "10,12.5" }, { "output-level", "-6,-8" } }, {}, {},
          { "input-gain 10,12.5", "output-level -6,-8: this microphone's output level is one value" } },
        // A later setting of the name wins, its refusal with it, either way round.
        { "refused, then one value", { { "input-gain", "10,12" }, { "input-gain", "11" } }, std::array { 11.0f, 11.0f }, {}, {} },
        { "one value, then refused", { { "input-gain", "11" }, { "input-gain", "10,12" } }, {}, {}, { "input-gain 10,12" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto plan = planRequest (c.settings, shared);
        // A level that cannot be taken is no error: the plan stays valid and carries a message
        // about it, unlike a value out of range, which refuses the whole request.
        ASSERT_TRUE (plan.isValid()) << plan.error;
        EXPECT_EQ (plan.changes.inputGainDb, c.inputGain);
        EXPECT_EQ (plan.changes.outputLevelDb, c.outputLevel);
        // ASSERT, because the loop below uses the expected count to index plan.notTaken.
        ASSERT_EQ (plan.notTaken.size(), c.notTaken.size());

        for (size_t i = 0; i < c.notTaken.size(); ++i)
            EXPECT_TRUE (plan.notTaken[i].second.contains (c.notTaken[i])) << plan.notTaken[i].second;
    }

    // A microphone of a level per channel takes them as given.
    const auto perChannel = planRequest ({ { "input-gain", "10,12" } }, MicrophoneSnapshot {});
    // The same "10,12" was refused above; a snapshot left at its defaults does not mark the levels
    // as shared.
    EXPECT_TRUE (perChannel.notTaken.empty());
    // The outer parentheses are needed: the preprocessor would take the comma inside the braces as
    // the start of another macro argument.
    EXPECT_EQ (perChannel.changes.inputGainDb, (Levels { std::array { 10.0f, 12.0f } }));
}
