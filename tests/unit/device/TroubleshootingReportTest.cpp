/*
 * Checks the text of the troubleshooting report, from single lines up to the whole report.
 * textOf() turns given lines into text, while text() describes the platform installed at that
 * moment, so the tests call it first without a simulator and then with one holding two
 * microphones. The strings are compared whole, so a change of wording, order or punctuation in the
 * report fails here.
 */
#include "device/TroubleshootingReport.h"
#include "platform/Platform.h"
#include "platform/sim/SimulatedKestrola.h"

#include <gtest/gtest.h>

namespace
{
    // The marks and the dash are three-byte UTF-8 sequences written as escapes, so they have to be
    // decoded as UTF-8 to compare equal to the report's characters.
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }
}

TEST (TroubleshootingReport, EachLineIsItsMarkItsFactAndTheRemedyAfterADash)
{
    // The third line has failed but has no remedy, so its text ends after the fact, without a
    // dash. Every line ends with a line break, the last one too, and an empty list gives an empty
    // string.
    const std::vector<TroubleshootingLine> lines { { true, "It is there", {} },
                                                   { false, "It is not there", "Plug it in" },
                                                   { false, "It waits", {} } };

    EXPECT_EQ (TroubleshootingReport::textOf (lines),
               utf8 ("\xe2\x9c\x93 It is there\n"
                     "\xe2\x9c\x97 It is not there \xe2\x80\x94 Plug it in\n"
                     "\xe2\x9c\x97 It waits\n"));
    EXPECT_EQ (TroubleshootingReport::textOf ({}), juce::String());
}

TEST (TroubleshootingReport, WithoutABackendItSaysThatNothingLooksForTheMicrophone)
{
    EXPECT_EQ (TroubleshootingReport::text(), utf8 ("\xe2\x9c\x97 No system service here looks for the microphone\n"));
}

TEST (TroubleshootingReport, TheSimulatedMicrophonesAreListedPluggedInOrNotWithTheirPlaces)
{
    struct Case
    {
        const char* what;
        // Indexed by microphone, so { false, true } leaves the first one unplugged.
        std::vector<bool> plugged;
        juce::String secondSerial;
        const char* report;
    };

    // The remedy for the first microphone is the bare plug command, while the second needs its
    // serial number in the command. Without one, the remedy shrinks to the words alone. The sound
    // server's line stays last in each case.
    const Case cases[] {
        { "both plugged in", { true, true }, "KT2404000002",
          "\xe2\x9c\x93 Simulated Kestrola on port 1-1, serial KT2404000001\n"
          "\xe2\x9c\x93 Simulated Kestrola on port 1-2, serial KT2404000002\n"
          "\xe2\x9c\x93 Sound server for the level meters: simulated\n" },
        { "the first unplugged", { false, true }, "KT2404000002",
          "\xe2\x9c\x97 Simulated Kestrola on port 1-1, serial KT2404000001: unplugged \xe2\x80\x94 Plug it in: kestrola-sim plug\n"
          "\xe2\x9c\x93 Simulated Kestrola on port 1-2, serial KT2404000002\n"
          "\xe2\x9c\x93 Sound server for the level meters: simulated\n" },
        { "the second unplugged", { true, false }, "KT2404000002",
          "\xe2\x9c\x93 Simulated Kestrola on port 1-1, serial KT2404000001\n"
          "\xe2\x9c\x97 Simulated Kestrola on port 1-2, serial KT2404000002: unplugged \xe2\x80\x94 Plug it in: kestrola-sim --serial KT2404000002 plug\n"
          "\xe2\x9c\x93 Sound server for the level meters: simulated\n" },
        // The simulator's commands cannot name a microphone without a serial number but the first.
        { "the second, without a serial number, unplugged", { true, false }, "",
          "\xe2\x9c\x93 Simulated Kestrola on port 1-1, serial KT2404000001\n"
          "\xe2\x9c\x97 Simulated Kestrola on port 1-2, no serial number: unplugged \xe2\x80\x94 Plug it in\n"
          "\xe2\x9c\x93 Sound server for the level meters: simulated\n" },
    };

    for (const auto& c : cases)
    {
        // A new simulator for each case, with two microphones that start unplugged; the loop below
        // plugs in those the case wants. The platform is declared after it and so is uninstalled
        // before the simulator is destroyed.
        SimulatedKestrola sim (false, 2);
        const ScopedPlatform installed (sim);
        sim.setUsbPlace ({ c.secondSerial, "1-2" }, 1);

        for (int microphone = 0; microphone < 2; ++microphone)
            if (c.plugged[(size_t) microphone])
                sim.plug (microphone);

        EXPECT_EQ (TroubleshootingReport::text(), utf8 (c.report)) << c.what;
    }
}

TEST (TroubleshootingReport, AFailedUsbChannelIsToldWithWhenAndWhatBringsItBack)
{
    // juce::Time counts months from 0, so the 0 here is January and appears as 01 in the report.
    // The status is printed in hexadecimal without a prefix.
    const UsbChannelFailure failure { 0xe000404f, juce::Time (2027, 0, 4, 21, 40, 5) };

    EXPECT_EQ (TroubleshootingReport::textOf ({ TroubleshootingReport::usbChannelFailureLine (failure) }),
               utf8 ("\xe2\x9c\x97 USB channel of the monitoring level: a request failed at 2027-01-04 21:40:05 (status e000404f); "
                     "since then the panel sends the microphone no level and the knob's may not be its own "
                     "\xe2\x80\x94 Unplug the microphone and plug it in again: the panel then sends it the knob's level\n"));
}
