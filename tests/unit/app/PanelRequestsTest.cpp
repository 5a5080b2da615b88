/*
 * Sends encoded requests to a panel that runs against a simulated device, and checks that the
 * answer, the window's controls and the device's snapshot agree. A request is built by setting(),
 * then ask() encodes it, hands it to the panel and decodes what comes back. Tests with a
 * microphone attached call waitForReadyPanel() before they ask. USB failures are armed on the
 * simulator, volume and mute failures on the audio backend, so a test can break one path and leave
 * the other working.
 */
#include "app/PanelRequests.h"
#include "unit/panel/PanelFixture.h"
#include "device/UsbControlChannel.h"

namespace
{
    // TEST_F constructs its fixture without arguments. The defaults give one attached microphone,
    // and any other arrangement needs a class that passes its own values up, as the two below do.
    class PanelRequests : public PanelFixture
    {
    protected:
        explicit PanelRequests (bool attached = true, int microphones = 1) : PanelFixture (attached, microphones) {}

        /** Hands the request to the panel as the second-start channel does; the answer decoded. */
        std::optional<RequestAnswer> ask (MicrophoneRequest request)
        {
            // An empty result has two causes that look alike to a test: the panel gave no answer,
            // or it gave one that could not be decoded.
            const auto answer = answerWithPanel (*panel, RequestWire::encode (request));
            return answer.has_value() ? RequestWire::decodeAnswer (*answer) : std::nullopt;
        }

        // An empty list asks for the state alone. The microphone and the expiry stay at their
        // defaults; tests that need them set them on the returned request.
        static MicrophoneRequest setting (std::vector<std::pair<juce::String, juce::String>> settings, bool json = true)
        {
            MicrophoneRequest request;
            request.settings = std::move (settings);
            request.json = json;
            return request;
        }
    };

    class UnpluggedPanelRequests : public PanelRequests
    {
    protected:
        UnpluggedPanelRequests() : PanelRequests (false) {}
    };

    class TwoMicrophonePanelRequests : public PanelRequests
    {
    protected:
        TwoMicrophonePanelRequests() : PanelRequests (true, 2) {}
    };
}

TEST_F (PanelRequests, TheSettingsGoThroughTheControlsSoTheWindowAndTheDeviceAgree)
{
    waitForReadyPanel();
    // Two numbers are left and right, one number is both: "20,18" gives 20 and 18, "-6" gives -6
    // on either side. Monitoring is given as the panel shows it, so 50 becomes 2816 on the knob
    // and in the device.
    const auto answer = ask (setting ({ { "input-gain", "20,18" }, { "output-level", "-6" }, { "input-mute", "toggle" },
                                        { "monitoring", "50" }, { "rate", "44100" } }));
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->status, RequestAnswer::done) << answer->err;

    // The window shows it at once...
    EXPECT_EQ (inputGroup().getLeftValue(), 20.0);
    EXPECT_EQ (inputGroup().getRightValue(), 18.0);
    EXPECT_EQ (outputGroup().getLeftValue(), -6.0);
    EXPECT_EQ (inLeftLabel().getText().trim(), "20.0 dB");
    EXPECT_EQ (outRightLabel().getText().trim(), "-6.0 dB");
    EXPECT_TRUE (button ("MuteIn").getToggleState());
    EXPECT_FALSE (button ("MuteOut").getToggleState());
    EXPECT_EQ (knob().getValue(), 2816.0);
    EXPECT_EQ (monitorLabel().getText(), "50");
    EXPECT_TRUE (button ("44").getToggleState());
    EXPECT_FALSE (button ("48").getToggleState());

    // ...the device has it...
    const auto device = sim().getSnapshot();
    EXPECT_EQ (device.inVolume[0], 20.0f);
    EXPECT_EQ (device.inVolume[1], 18.0f);
    EXPECT_EQ (device.outVolume[1], -6.0f);
    EXPECT_TRUE (device.inMute);
    EXPECT_TRUE (device.playThru);
    EXPECT_EQ (device.monitorLevel[0], 2816);
    EXPECT_EQ (device.monitorLevel[1], 2816);
    EXPECT_EQ (device.rateOut, 44100.0);

    // ...and the answer says the same.
    const auto state = juce::JSON::parse (answer->out);
    EXPECT_TRUE (state["input-gain"] == juce::var (juce::Array<juce::var> { 20.0, 18.0 })) << answer->out;
    EXPECT_TRUE ((bool) state["input-mute"]);
    EXPECT_EQ ((int) state["monitoring"], 50);
    EXPECT_EQ ((int) state["rate"], 44100);

    // The device's own report of the changes, coming after, leaves the window as it is.
    settle();
    EXPECT_EQ (knob().getValue(), 2816.0);
    EXPECT_EQ (inputGroup().getRightValue(), 18.0);
    EXPECT_TRUE (button ("MuteIn").getToggleState());
}

TEST_F (PanelRequests, ToggledTwiceAcrossTwoRequestsBothMutesAreAsBefore)
{
    waitForReadyPanel();

    // Both mutes start off, so the first request turns them on and the second off again: a toggle
    // is worked out from the state the request finds.
    for (const bool muted : { true, false })
    {
        const auto answer = ask (setting ({ { "input-mute", "toggle" }, { "output-mute", "toggle" } }));
        ASSERT_TRUE (answer.has_value());
        EXPECT_EQ (answer->status, RequestAnswer::done);
        EXPECT_EQ (sim().getSnapshot().inMute, muted);
        EXPECT_EQ (sim().getSnapshot().outMute, muted);
        EXPECT_EQ (button ("MuteIn").getToggleState(), muted);
        EXPECT_EQ (button ("MuteOut").getToggleState(), muted);
        settle();
    }
}

TEST_F (PanelRequests, ARefusedOrLateRequestWritesNothing)
{
    waitForReadyPanel();
    // Empties the list of writes made while the panel got ready, which would otherwise count in
    // the check for an empty list below.
    backend.audio.takeWrites();

    // The mute is valid and stands first, the gain of 35 is refused. The mute must not be made
    // either, so the whole list has to be judged before the first write.
    const auto refused = ask (setting ({ { "input-mute", "on" }, { "input-gain", "35" } }));
    ASSERT_TRUE (refused.has_value());
    EXPECT_EQ (refused->status, RequestAnswer::badRequest);
    EXPECT_TRUE (refused->out.isEmpty());

    // Its sender stopped waiting before the panel took it up: it was told nothing was made.
    auto late = setting ({ { "input-mute", "on" } });
    // One millisecond past the expiry is enough. A late request gets no answer at all, while a
    // refused one is answered with badRequest.
    late.expiresAtMs = RequestWire::monotonicNowMs() - 1;
    EXPECT_FALSE (ask (late).has_value());

    EXPECT_TRUE (backend.audio.takeWrites().empty());
    EXPECT_FALSE (button ("MuteIn").getToggleState());

    // One still awaited is made.
    late.expiresAtMs = RequestWire::monotonicNowMs() + 10000;
    // The same request with ten seconds left goes through, so the expiry alone held it back.
    ASSERT_TRUE (ask (late).has_value());
    EXPECT_TRUE (sim().getSnapshot().inMute);
}

TEST_F (PanelRequests, AMonitoringLevelTheDeviceRefusesIsNamedAndNotReportedAsItsLevel)
{
    waitForReadyPanel();
    // Armed once the panel is ready, so that it meets the request below. Of the two settings
    // there, the monitoring goes over USB and fails, while the gain goes through the audio side
    // and is made.
    sim().failUsbNext (UsbFailurePoint::controlRequest, kIOUSBPipeStalled);

    const auto answer = ask (setting ({ { "input-gain", "20" }, { "monitoring", "50" } }));
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->status, RequestAnswer::notAllReached);
    EXPECT_TRUE (answer->err.startsWith ("kestrola: monitoring 50: the microphone did not take the level")) << answer->err;
    EXPECT_TRUE (answer->err.endsWith ("kestrola: the microphone did not take every setting; its state is below.\n")) << answer->err;

    // The gain, which the device took, is in the state; the level it did not take is not.
    const auto state = juce::JSON::parse (answer->out);
    EXPECT_TRUE (state["input-gain"] == juce::var (juce::Array<juce::var> { 20.0, 20.0 })) << answer->out;
    EXPECT_TRUE (state["monitoring"].isVoid()) << answer->out;
    EXPECT_EQ (sim().getSnapshot().monitorLevel[0], 0);

    // No new failure is armed here, yet this request ends as notAllReached too: the channel stays
    // failed after the first refusal.
    const auto text = ask (setting ({ { "monitoring", "50" } }, false));
    ASSERT_TRUE (text.has_value());
    EXPECT_EQ (text->status, RequestAnswer::notAllReached);
    EXPECT_TRUE (text->out.contains ("Monitoring:    unknown (")) << text->out;
}

TEST_F (PanelRequests, AfterTheUsbChannelFailedTheStatusDoesNotClaimTheKnobsLevel)
{
    waitForReadyPanel();
    ASSERT_EQ (ask (setting ({ { "monitoring", "50" } }))->status, RequestAnswer::done);

    // The knob turned in the window: the request fails, and the device keeps the level before.
    sim().failUsbNext (UsbFailurePoint::controlRequest, kIOUSBPipeStalled);
    // sendNotificationSync runs the knob's listeners before setValue returns, so the failure can
    // be checked on the next line. From here the knob stands at 4500 and the device at 2816, and a
    // status taken from the knob would be false.
    knob().setValue (4500.0, juce::sendNotificationSync);
    ASSERT_TRUE (usbChannelFailure().has_value());
    EXPECT_EQ (sim().getSnapshot().monitorLevel[0], 2816);

    const auto json = ask (setting ({}));
    ASSERT_TRUE (json.has_value());
    EXPECT_EQ (json->status, RequestAnswer::done) << "a status that reads the microphone is not a failed setting";
    EXPECT_TRUE (juce::JSON::parse (json->out)["monitoring"].isVoid()) << json->out;

    const auto text = ask (setting ({}, false));
    ASSERT_TRUE (text.has_value());
    EXPECT_TRUE (text->out.contains ("Monitoring:    unknown (the USB channel failed at ")) << text->out;

    // Plugged in again, the panel sends the knob's level, which is then the microphone's.
    sim().unplug();
    sim().plug();
    waitForReadyPanel();
    EXPECT_FALSE (usbChannelFailure().has_value());
    const auto again = ask (setting ({}));
    ASSERT_TRUE (again.has_value());
    EXPECT_FALSE (juce::JSON::parse (again->out)["monitoring"].isVoid()) << again->out;
    EXPECT_EQ ((int) knob().getValue(), (int) sim().getSnapshot().monitorLevel[0]);
}

TEST_F (PanelRequests, AStateThatCannotBeReadIsTheAnswerNotZerosThatPassForIt)
{
    waitForReadyPanel();
    // With a gain of 20 in the device, an answer of zeros would be plainly false. Channels count
    // from 1 here: channel 1 is read back below as entry 0 of input-gain.
    sim().setVolume (SimulatedKestrola::Side::input, 1, 20.0f);
    // Stays in force until it is set back below, so each case meets the same failure.
    backend.audio.failVolumesAndMutes = kAudioHardwareIllegalOperationError;

    struct Case { const char* what; MicrophoneRequest request; int status; const char* says; };
    const Case cases[] {
        { "a status, as text", setting ({}, false), RequestAnswer::noMicrophone, "'s controls could not be read" },
        { "a status, as JSON", setting ({}), RequestAnswer::noMicrophone, "'s controls could not be read" },
        // A toggle would turn a guess: nothing is made.
        { "a toggle", setting ({ { "input-mute", "toggle" } }), RequestAnswer::noMicrophone, "Nothing was changed." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        backend.audio.takeWrites();
        const auto answer = ask (c.request);
        ASSERT_TRUE (answer.has_value());
        EXPECT_EQ (answer->status, c.status);
        EXPECT_TRUE (answer->err.contains (c.says)) << answer->err;
        EXPECT_TRUE (answer->out.isEmpty()) << answer->out;
        EXPECT_TRUE (backend.audio.takeWrites().empty());
    }

    // Once the card answers again, so does the request.
    backend.audio.failVolumesAndMutes = kAudioHardwareNoError;
    // Unlike the failed USB channel, this needs no replugging: the next request succeeds as soon
    // as the card can be read.
    const auto answer = ask (setting ({}));
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->status, RequestAnswer::done);
    EXPECT_TRUE (juce::JSON::parse (answer->out)["input-gain"][0] == juce::var (20.0)) << answer->out;
}

TEST_F (UnpluggedPanelRequests, WithNoMicrophoneTheAnswerSaysSoAndWhatThePanelSees)
{
    const auto text = ask (setting ({}, false));
    ASSERT_TRUE (text.has_value());
    EXPECT_EQ (text->status, RequestAnswer::noMicrophone);
    EXPECT_EQ (text->err, "kestrola: no Kestrola microphone is ready.\n");
    EXPECT_TRUE (text->out.contains ("unplugged")) << text->out;

    // The JSON request leaves the output empty, where the text status above describes what the
    // panel sees. The status is noMicrophone in both forms.
    const auto json = ask (setting ({ { "input-mute", "on" } }));
    ASSERT_TRUE (json.has_value());
    EXPECT_EQ (json->status, RequestAnswer::noMicrophone);
    EXPECT_TRUE (json->out.isEmpty());
}

TEST_F (UnpluggedPanelRequests, AMicrophoneOnItsWayIsToldSoThatTheSenderAsksAgain)
{
    // The status of the answer is noMicrophone in each case, so the coming flag alone tells a
    // sender whether to ask again.
    struct Case { MicrophoneStatus status; bool coming; };

    for (const auto& c : { Case { MicrophoneStatus::waitingForSoundCard, true }, Case { MicrophoneStatus::noAccess, true },
                           Case { MicrophoneStatus::notConnected, false }, Case { MicrophoneStatus::controlsNotMatched, false } })
    {
        backend.reportedStatus = c.status;
        const auto answer = ask (setting ({ { "input-gain", "12" } }));
        ASSERT_TRUE (answer.has_value());
        EXPECT_EQ (answer->status, RequestAnswer::noMicrophone);
        EXPECT_EQ (answer->microphoneComing, c.coming) << (int) c.status;
    }
}

TEST_F (TwoMicrophonePanelRequests, TheMicrophoneIsPickedByNameOrSerialAndTheWindowStaysWithTheShownOne)
{
    waitForReadyPanel();
    // The audio objects behind the window's controls, kept to show at the end that requests for
    // the other microphone did not move the window to it.
    const auto shownObjects = std::pair (inId(), outId());

    // written is the index of the microphone the case must change: 0 for the shown one, 1 for the
    // other, -1 for neither. err is a part of the error text.
    struct Case { const char* microphone; std::vector<std::pair<juce::String, juce::String>> settings; int status; int written; const char* err; };
    // The cases run in this order on the same two devices, each on the state the last one left.
    // The levels -3, -4 and -5 differ for that reason: a repeated value would change nothing and
    // look like a setting that was not made. Upper and lower case in a name do not matter, and a
    // serial number serves with or without its prefix.
    const Case cases[] {
        { "Kestrola 0001", { { "output-level", "-3" } }, RequestAnswer::done, 0, "" },
        { "kestrola 0001", { { "output-level", "-4" } }, RequestAnswer::done, 0, "" },
        { "serial:KT2404000001", { { "output-level", "-5" } }, RequestAnswer::done, 0, "" },
        // The other one, for a key that mutes it while the panel shows this one: its own card's
        // controls are made; the window stays as it is.
        { "KT2404000002", { { "input-mute", "toggle" }, { "output-level", "-6" } }, RequestAnswer::done, 1, "" },
        { "Kestrola 0002", { { "input-gain", "30,31" } }, RequestAnswer::done, 1, "" },
        // Its monitoring level goes over the channel the panel holds for the shown one only.
        { "Kestrola 0002", { { "input-gain", "20" }, { "monitoring", "50" } }, RequestAnswer::badRequest, -1,
          "the panel shows Kestrola 0001; the monitoring and the rate of Kestrola 0002 are set once the panel shows it" },
        { "Kestrola 0002", { { "rate", "44100" } }, RequestAnswer::badRequest, -1, "Nothing was changed." },
        { "Kestrola 0003", { { "input-mute", "on" } }, RequestAnswer::badRequest, -1, "no microphone attached is called \"Kestrola 0003\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.microphone);
        auto request = setting (c.settings);
        request.microphone = c.microphone;
        const auto before = std::pair (sim().getSnapshot (0), sim().getSnapshot (1));
        const auto answer = ask (request);
        ASSERT_TRUE (answer.has_value());
        EXPECT_EQ (answer->status, c.status);
        EXPECT_TRUE (answer->err.contains (c.err)) << answer->err;

        const auto after = std::pair (sim().getSnapshot (0), sim().getSnapshot (1));
        // A single number for the output level goes to both sides, so outVolume[1] is enough to
        // see it change.
        const auto changed = [] (const SimSnapshot& a, const SimSnapshot& b)
        {
            return a.inVolume[0] != b.inVolume[0] || a.inVolume[1] != b.inVolume[1] || a.outVolume[1] != b.outVolume[1] || a.inMute != b.inMute
                || a.playThru != b.playThru || a.rateOut != b.rateOut;
        };

        // With written at -1 both lines expect no change. The request that joins a gain of 20 with
        // a monitoring level is the telling one: the gain alone would be allowed, but must not be
        // made.
        EXPECT_EQ (changed (before.first, after.first), c.written == 0);
        EXPECT_EQ (changed (before.second, after.second), c.written == 1);

        if (c.status == RequestAnswer::done)
        {
            const auto state = juce::JSON::parse (answer->out);
            // The answer describes the microphone that was asked for, even when the window shows
            // the other, which then stands in the list of others.
            const auto* expectedName = c.written == 0 ? "Kestrola 0001" : "Kestrola 0002";
            EXPECT_EQ (state["microphone"]["name"].toString(), expectedName) << answer->out;
            EXPECT_EQ (state["other-microphones"][0]["name"].toString(), c.written == 0 ? "Kestrola 0002" : "Kestrola 0001") << answer->out;
        }

        settle();
    }

    // What the whole run leaves: 30 and 31, as the later request for 20 was refused; muted, as a
    // single case toggled it; and -5, the last of the three levels given to the shown one.
    EXPECT_EQ (sim().getSnapshot (1).inVolume[0], 30.0f);
    EXPECT_EQ (sim().getSnapshot (1).inVolume[1], 31.0f);
    EXPECT_TRUE (sim().getSnapshot (1).inMute);
    EXPECT_EQ (sim().getSnapshot (0).outVolume[1], -5.0f);

    // The window shows the first one still, with its own values.
    EXPECT_EQ (std::pair (inId(), outId()), shownObjects);
    EXPECT_FALSE (button ("MuteIn").getToggleState());
    EXPECT_EQ (outputGroup().getLeftValue(), -5.0);
}
