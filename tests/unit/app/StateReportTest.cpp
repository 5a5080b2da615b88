/*
 * Checks the two forms of a state report, the lines for people and the JSON for programs, on
 * reports filled in by hand, so no panel or device is needed. Each test starts from
 * twoMicrophones() and changes the field it is about. JSON is parsed before its values are
 * compared, so the order of its keys is not part of the check.
 */
#include "app/StateReport.h"

#include <gtest/gtest.h>

namespace
{
    // The numbers are chosen for how they print: 12 keeps one decimal as 12.0, 11.75 keeps both of
    // its own, and the negative zero must lose its sign. The output mute is left at its default,
    // which reads as off. The quote marks in the other name must survive the escaping in JSON.
    StateReport twoMicrophones()
    {
        StateReport report;
        report.shown = { "Kestrola 0001", "serial:KT2404000001" };
        report.controls.inputGainDb[0] = 12.0f;
        report.controls.inputGainDb[1] = 11.75f;
        report.controls.inputMuted = true;
        report.controls.outputLevelDb[0] = -6.5f;
        // What a float read back from the device holds, and a negative zero.
        report.controls.outputLevelDb[1] = -0.0f;
        report.controls.playThrough = true;
        report.controls.rate = 44100.0;
        report.monitoringLevel = 2816;
        report.others = { { juce::String::fromUTF8 ("Desk \"B\" \xe2\x80\x94 2"), "port:1-2" } };
        return report;
    }
}

TEST (StateReport, TheLinesSayEachControlAsThePanelShowsIt)
{
    EXPECT_EQ (twoMicrophones().text(),
               juce::String::fromUTF8 ("Kestrola 0001 (serial:KT2404000001)\n"
                                       "Input gain:    12.0 dB left, 11.75 dB right\n"
                                       "Input mute:    on\n"
                                       "Output level:  -6.5 dB left, 0.0 dB right\n"
                                       "Output mute:   off\n"
                                       "Monitoring:    50\n"
                                       "Play-through:  on\n"
                                       "Sample rate:   44100 Hz\n"
                                       "Also attached: Desk \"B\" \xe2\x80\x94 2 (port:1-2)\n"));
}

TEST (StateReport, TheMonitoringLevelReadsAsTheKnobShowsItOrAsUnknown)
{
    struct Case { std::optional<int> level; const char* line; juce::var json; };
    // 0 is off, while 1 is the lowest level that sounds as a number and shows as 0; 5632 shows as
    // 100, so 2816, half of it, shows as 50. The line for the unknown level has no line end, since
    // a reason may follow it.
    const Case cases[] {
        { 0, "Monitoring:    OFF\n", "off" },
        { 1, "Monitoring:    0\n", 0 },
        { 5632, "Monitoring:    100\n", 100 },
        { std::nullopt, "Monitoring:    unknown", juce::var() },
    };

    for (const auto& c : cases)
    {
        auto report = twoMicrophones();
        report.monitoringLevel = c.level;
        EXPECT_TRUE (report.text().contains (c.line)) << report.text();

        const auto parsed = juce::JSON::parse (report.json());
        EXPECT_TRUE (parsed["monitoring"] == c.json) << report.json();
        // A missing key reads as void just as null does, so the comparison above cannot tell them
        // apart. The key must be there even when the level is unknown.
        EXPECT_TRUE (parsed.hasProperty ("monitoring"));
    }
}

TEST (StateReport, TheJsonIsOneObjectOnOneLineWithTheSettingsNamesAsKeys)
{
    auto report = twoMicrophones();
    const auto json = report.json();
    EXPECT_TRUE (json.endsWithChar ('\n'));
    // trimEnd takes off the closing line end, so one found after that would lie inside the object
    // and split it.
    EXPECT_FALSE (json.trimEnd().containsChar ('\n'));

    const auto parsed = juce::JSON::parse (json);
    ASSERT_TRUE (parsed.isObject());
    EXPECT_EQ (parsed["microphone"]["name"].toString(), "Kestrola 0001");
    EXPECT_EQ (parsed["microphone"]["identity"].toString(), "serial:KT2404000001");
    EXPECT_TRUE (parsed["input-gain"] == juce::var (juce::Array<juce::var> { 12.0, 11.75 }));
    EXPECT_TRUE (parsed["output-level"] == juce::var (juce::Array<juce::var> { -6.5, 0.0 }));
    EXPECT_TRUE ((bool) parsed["input-mute"]);
    EXPECT_FALSE ((bool) parsed["output-mute"]);
    EXPECT_TRUE ((bool) parsed["play-through"]);
    EXPECT_EQ ((int) parsed["rate"], 44100);
    ASSERT_EQ (parsed["other-microphones"].size(), 1);
    EXPECT_EQ (parsed["other-microphones"][0]["name"].toString(), juce::String::fromUTF8 ("Desk \"B\" \xe2\x80\x94 2"));

    // A rate that cannot be read is null, not 0 Hz.
    report.controls.rate.reset();
    EXPECT_TRUE (juce::JSON::parse (report.json())["rate"].isVoid());
    EXPECT_TRUE (report.text().contains ("Sample rate:   unknown\n"));
}
