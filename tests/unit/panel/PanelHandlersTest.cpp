/*
 * Drives the real panel over the simulated microphone and checks both directions: what a handler
 * sends to the device, and what a change on the device does to the controls and readouts. Handlers
 * and the refresh are often called directly, so that a test decides when they run; where the
 * device has to answer, the test polls or lets the panel settle first. Several tests turn on the
 * hold, a short spell after an edit in which a read-back must not move the levels.
 */
#include "unit/panel/PanelFixture.h"

#include "device/UsbControlChannel.h"
#include "unit/controls/ControlsTestHelpers.h"

namespace
{
    // Begins each test after the first read-back, with the write log emptied, so that the log
    // holds only what came afterwards.
    class ReadyPanel : public PanelFixture
    {
    protected:
        void SetUp() override
        {
            PanelFixture::SetUp();
            waitForReadyPanel();
            backend.audio.takeWrites();
        }

        // Returns the requests logged since the previous call and moves the mark to the end of the
        // log. The first call returns nothing, so a test calls it once to skip the start-up
        // traffic.
        std::vector<UsbControlRequest> newUsbRequests()
        {
            const auto all = sim().getUsbRequests();
            std::vector<UsbControlRequest> fresh (all.begin() + (long) std::min (seenUsb, all.size()), all.end());
            seenUsb = all.size();
            return fresh;
        }

        /** Turns the knob as the refresh does: value set quietly, then the handler called. */
        void turnKnobTo (double value)
        {
            // The quiet set keeps the slider from telling the panel itself; the call below is then
            // the only one, and one turn gives one set of requests.
            knob().setValue (value, juce::dontSendNotification);
            panel->sliderValueChanged (&knob());
        }

        // The maximum means that nothing was asked for yet: clamped to the log's size, it puts the
        // first call's start at the end of the log.
        size_t seenUsb = std::numeric_limits<size_t>::max();
    };

    class UnpluggedPanel : public PanelFixture
    {
    protected:
        UnpluggedPanel() : PanelFixture (false) {}
    };
}

TEST_F (ReadyPanel, KnobPositionsSendTheLevelAndShowTheReadout)
{
    struct Case { double value; const char* readout; bool playThru; uint8_t low, high; };
    // The level is the knob value as 16 bits, low byte first: 2816 is 0x0b00, sent as 00 0b. The
    // readout is value * 100 / 5632 rounded down, so 5631 shows 99 and 1 shows 0. Only 0 itself
    // shows OFF and stops the play-through.
    const Case cases[] {
        { 1, "0", true, 0x01, 0x00 },
        { 2816, "50", true, 0x00, 0x0b },
        { 5631, "99", true, 0xff, 0x15 },
        { 5632, "100", true, 0x00, 0x16 },
        { 0, "OFF", false, 0x00, 0x00 },
    };

    newUsbRequests();

    for (const auto& c : cases)
    {
        turnKnobTo (c.value);

        EXPECT_EQ (monitorLabel().getText(), c.readout) << c.value;
        EXPECT_EQ (knob().findColour (juce::Slider::thumbColourId), c.playThru ? juce::Colours::green : juce::Colours::red) << c.value;
        EXPECT_EQ (sim().getSnapshot().playThru, c.playThru) << c.value;

        const auto requests = newUsbRequests();
        ASSERT_EQ (requests.size(), 2u) << c.value;

        // Channel 1 is sent before channel 2, with the channel number in the low byte of the
        // request's value: 0x0201, then 0x0202.
        for (size_t channel = 1; channel <= 2; ++channel)
        {
            const auto& r = requests[channel - 1];
            EXPECT_EQ (r.requestType, 0x21);
            EXPECT_EQ (r.request, 0x01);
            EXPECT_EQ (r.value, 0x0200 | channel);
            EXPECT_EQ (r.index, 0x0d00);
            EXPECT_EQ (r.data, (std::vector<uint8_t> { c.low, c.high })) << c.value << " channel " << channel;
        }
    }
}

TEST_F (ReadyPanel, AFailedFirstChannelLeavesTheSecondUnsentAndDropsTheChannel)
{
    newUsbRequests();
    // The simulator still logs the request it fails, so one logged request means that the second
    // channel was not tried.
    sim().failUsbNext (UsbFailurePoint::controlRequest, (IOReturn) 0xe000404f);

    turnKnobTo (100);
    const auto failed = newUsbRequests();
    ASSERT_EQ (failed.size(), 1u);
    EXPECT_EQ (failed[0].value, 0x0201);
    // The readout follows the knob even when sending fails: 100 * 100 / 5632 is 1.77, shown as 1.
    EXPECT_EQ (monitorLabel().getText(), "1");

    turnKnobTo (200);
    EXPECT_TRUE (newUsbRequests().empty());
}

TEST_F (ReadyPanel, OneFaderMoveWritesAllFourVolumesInputFirstAndHoldsTheReadBack)
{
    // Four different levels let each write be told by its value. Settling and emptying the log
    // afterwards keeps anything this set-up wrote out of the count.
    inputGroup().setLevels (3.0, 4.0);
    outputGroup().setLevels (-5.0, -6.0);
    settle();
    backend.audio.takeWrites();

    std::vector<bool> holdingAtWrites;
    // Runs inside the write, before the simulator receives the value, so it records whether the
    // hold was already on at that moment.
    backend.audio.onPanelWrite = [&] { holdingAtWrites.push_back (panel->isHoldingReadBack()); };

    inputGroup().getLeftSlider().setValue (12.5, juce::sendNotificationSync);
    std::vector<PropertyWrite> writes;
    // Each poll empties the log, so the writes are gathered across polls in case they do not all
    // arrive in one.
    ASSERT_TRUE (waitUntil ([&] { auto w = backend.audio.takeWrites(); writes.insert (writes.end(), w.begin(), w.end()); return writes.size() >= 4; }));
    // The callback refers to a vector local to this test, while the backend lives on through the
    // fixture's teardown.
    backend.audio.onPanelWrite = nullptr;

    ASSERT_EQ (writes.size(), 4u) << testing::PrintToString (writes);
    EXPECT_TRUE (writes[0].is (inId(), kAudioDevicePropertyVolumeDecibels, kAudioObjectPropertyScopeInput, 1));
    EXPECT_TRUE (writes[1].is (inId(), kAudioDevicePropertyVolumeDecibels, kAudioObjectPropertyScopeInput, 2));
    EXPECT_TRUE (writes[2].is (outId(), kAudioDevicePropertyVolumeDecibels, kAudioObjectPropertyScopeOutput, 1));
    EXPECT_TRUE (writes[3].is (outId(), kAudioDevicePropertyVolumeDecibels, kAudioObjectPropertyScopeOutput, 2));
    EXPECT_EQ (writes[0].value, 12.5);
    EXPECT_EQ (writes[1].value, 4.0);
    EXPECT_EQ (writes[2].value, -5.0);
    EXPECT_EQ (writes[3].value, -6.0);

    // The read-back was held from before the first write, and the hold ends on its own.
    EXPECT_EQ (holdingAtWrites, std::vector<bool> (4, true));
    EXPECT_EQ (inLeftLabel().getText(), "12.5 dB ");
    ASSERT_TRUE (waitUntil ([this] { return ! panel->isHoldingReadBack(); }));
    EXPECT_FALSE (panel->isTimerRunning (MainComponent::EditHoldTimer));
}

TEST_F (ReadyPanel, MuteClicksWriteTheDeviceAndHold)
{
    struct Case { const char* button; bool SimSnapshot::* muted; };
    for (const auto& c : { Case { "MuteIn", &SimSnapshot::inMute }, Case { "MuteOut", &SimSnapshot::outMute } })
    {
        for (bool on : { true, false })
        {
            // Lets the hold of the previous click run out, so that the one seen below can only
            // come from this click.
            settle();
            ASSERT_FALSE (panel->isHoldingReadBack());

            // A click: the button toggles, then tells the panel.
            auto& b = button (c.button);
            b.setToggleState (on, juce::dontSendNotification);
            panel->buttonClicked (&b);

            EXPECT_EQ (sim().getSnapshot().*c.muted, on) << c.button;
            EXPECT_TRUE (panel->isHoldingReadBack()) << c.button;
            EXPECT_TRUE (panel->isTimerRunning (MainComponent::EditHoldTimer)) << c.button;
        }
    }
}

TEST_F (ReadyPanel, ARefreshDuringTheHoldUpdatesOnlyTheRateButtonsAndMenus)
{
    ASSERT_TRUE (button ("48").getToggleState());
    auto& mute = button ("MuteIn");
    mute.setToggleState (true, juce::dontSendNotification);
    panel->buttonClicked (&mute);
    ASSERT_TRUE (panel->isHoldingReadBack());

    sim().setVolume (SimulatedKestrola::Side::input, 1, 20.0f);
    // Both sides have to change: the rate buttons stay as they are while the two sides disagree.
    sim().setNominalRate (SimulatedKestrola::Side::input, 44100.0);
    sim().setNominalRate (SimulatedKestrola::Side::output, 44100.0);
    const auto shown = inputGroup().getLeftValue();

    // Called directly, because waiting for the timer would run the message loop and could let the
    // hold end first.
    panel->timerCallback (MainComponent::RefreshTimer);

    EXPECT_TRUE (button ("44").getToggleState());
    EXPECT_FALSE (button ("48").getToggleState());
    EXPECT_EQ (inputGroup().getLeftValue(), shown);
}

TEST_F (ReadyPanel, ARefreshBringsTheInputSideToTheOutputSidesRate)
{
    // Starts both sides at 44100 Hz, the one rate the input side will be left with below.
    button ("44").triggerClick();
    ASSERT_TRUE (waitUntil ([this] { return button ("44").getToggleState() && sim().getSnapshot().rateOut == 44100.0; }));
    settle();

    // The output side moves to 48000 Hz while the input side cannot follow.
    sim().setSupportedNominalRates (SimulatedKestrola::Side::input, { 44100.0 });
    sim().setNominalRate (SimulatedKestrola::Side::output, 48000.0);
    settle();
    ASSERT_EQ (sim().getSnapshot().rateIn, 44100.0);
    ASSERT_EQ (sim().getSnapshot().rateOut, 48000.0);
    EXPECT_TRUE (button ("44").getToggleState()) << "sides that disagree leave the buttons alone";

    sim().setSupportedNominalRates (SimulatedKestrola::Side::input, { 44100.0, 48000.0 });
    // With 48000 Hz supported again, this one refresh writes the input side's rate and updates the
    // buttons before it returns, so the checks need no wait.
    panel->timerCallback (MainComponent::RefreshTimer);

    EXPECT_EQ (sim().getSnapshot().rateIn, 48000.0);
    EXPECT_TRUE (button ("48").getToggleState());
    EXPECT_FALSE (button ("44").getToggleState());
}

TEST_F (ReadyPanel, AnUnusualRateLeavesTheRateButtonsAlone)
{
    for (auto side : { SimulatedKestrola::Side::input, SimulatedKestrola::Side::output })
        sim().setSupportedNominalRates (side, { 44100.0, 48000.0, 96000.0 });

    ASSERT_TRUE (button ("48").getToggleState());
    // Both sides agree on 96000 Hz, so it is the rate itself, which neither button stands for,
    // that leaves the buttons alone, and not a disagreement.
    sim().setNominalRate (SimulatedKestrola::Side::input, 96000.0);
    sim().setNominalRate (SimulatedKestrola::Side::output, 96000.0);
    settle();
    panel->timerCallback (MainComponent::RefreshTimer);

    EXPECT_TRUE (button ("48").getToggleState());
    EXPECT_FALSE (button ("44").getToggleState());
}

TEST_F (ReadyPanel, ReadoutTexts)
{
    struct Case { bool input; double value; const char* text; };
    // Texts are padded with spaces to eight characters, though -10.00 dB takes nine. The number of
    // decimals depends on the value: 0.25, 1 and 10 show two, while 0, 5.25 and 34 show one.
    // Halves round away from zero, so 5.25 gives 5.3 and -5.25 gives -5.3.
    const Case cases[] {
        { true, 0.0, "0.0 dB  " }, { true, 0.25, "0.25 dB " }, { true, 1.0, "1.00 dB " },
        { true, 5.25, "5.3 dB  " }, { true, 9.75, "9.8 dB  " }, { true, 10.0, "10.00 dB" },
        { true, 12.25, "12.3 dB " }, { true, 34.0, "34.0 dB " },
        { false, -0.5, "-0.50 dB" }, { false, -5.25, "-5.3 dB " }, { false, -10.0, "-10.00 dB" },
        { false, -10.25, "-10.3 dB" }, { false, -40.0, "-40.0 dB" },
    };

    for (const auto& c : cases)
    {
        auto& group = c.input ? inputGroup() : outputGroup();
        group.setLevels (c.value, c.value);
        panel->setLevelLabels();

        EXPECT_EQ ((c.input ? inLeftLabel() : outLeftLabel()).getText(), c.text) << c.value;
        EXPECT_EQ ((c.input ? inRightLabel() : outRightLabel()).getText(), c.text) << c.value;
    }
}

TEST_F (ReadyPanel, ChangesMadeOnTheDeviceComeBackIntoThePanel)
{
    sim().setVolume (SimulatedKestrola::Side::input, 1, 20.0f);
    sim().setVolume (SimulatedKestrola::Side::output, 2, -12.5f);
    sim().setMute (SimulatedKestrola::Side::output, true);

    ASSERT_TRUE (waitUntil ([this] { return inLeftLabel().getText() == "20.0 dB " && outRightLabel().getText() == "-12.5 dB"; }));
    EXPECT_EQ (inputGroup().getLeftValue(), 20.0);
    EXPECT_EQ (outputGroup().getRightValue(), -12.5);
    ASSERT_TRUE (waitUntil ([this] { return button ("MuteOut").getToggleState(); }));
}

TEST_F (ReadyPanel, PlayThroughTurnedOnElsewhereMovesTheKnobToOneOnce)
{
    knob().setValue (3000, juce::sendNotificationSync);
    settle();
    sim().setPlayThru (false);
    ASSERT_TRUE (waitUntil ([this] { return monitorLabel().getText() == "OFF"; }));

    sim().setPlayThru (true);
    // 1 is the lowest position that counts as on. It reads "0", since 100 / 5632 rounds down to
    // nothing, and so stays distinct from OFF.
    ASSERT_TRUE (waitUntil ([this] { return knob().getValue() == 1.0; }));
    EXPECT_EQ (monitorLabel().getText(), "0");

    // While it stays on, later refreshes leave the knob alone.
    knob().setValue (2816, juce::sendNotificationSync);
    // An unrelated change on the device brings about a read-back; once 7.0 shows in the panel,
    // that read-back has had its chance to move the knob.
    sim().setVolume (SimulatedKestrola::Side::input, 2, 7.0f);
    ASSERT_TRUE (waitUntil ([this] { return inputGroup().getRightValue() == 7.0; }));
    settle();
    EXPECT_EQ (knob().getValue(), 2816.0);
}

TEST_F (ReadyPanel, TheKnobTurnedUpFromOffStaysWhereTheUserLeftIt)
{
    using ControlsTest::mouseEventAt;

    // Searches from the newest request backwards and joins the two data bytes, low byte first. It
    // returns -1 when the channel was sent nothing, which matches no knob position.
    const auto lastLevelSent = [this] (int channel)
    {
        const auto requests = sim().getUsbRequests();

        for (auto r = requests.rbegin(); r != requests.rend(); ++r)
            if (r->value == (0x0200 | channel) && r->data.size() == 2)
                return r->data[0] | (r->data[1] << 8);

        return -1;
    };

    // The user lets go (or rests the pointer) and the device's report of the play-through the
    // knob switched on comes back through at least one read-back.
    const auto restAndExpectKnobKept = [&] (const char* when)
    {
        const auto left = knob().getValue();
        ASSERT_GT (left, 0.0) << when;

        // The first settle lets the device's report through, the direct call makes sure of at
        // least one read-back, and the second settle handles whatever that one set off.
        settle();
        panel->timerCallback (MainComponent::RefreshTimer);
        settle();

        EXPECT_EQ (knob().getValue(), left) << when;
        EXPECT_EQ (monitorLabel().getText(), juce::String ((int) left * 100 / 5632)) << when;
        EXPECT_TRUE (sim().getSnapshot().playThru) << when;
        EXPECT_EQ (lastLevelSent (1), (int) left) << when;
        EXPECT_EQ (lastLevelSent (2), (int) left) << when;
    };

    struct Case { const char* what; std::function<void (juce::Slider&)> turn; };
    const Case cases[] {
        { "one wheel notch up", [&] (juce::Slider& k)
          {
              juce::MouseWheelDetails notch {};
              notch.deltaY = 50.0f / 256.0f;   // one notch, as X11 reports it
              k.mouseWheelMove (mouseEventAt (k, k.getLocalBounds().getCentre().toFloat()), notch);
              restAndExpectKnobKept ("after the notch");
          } },
        { "a drag upward that pauses", [&] (juce::Slider& k)
          {
              const auto down = k.getLocalBounds().getCentre().toFloat();
              k.mouseDown (mouseEventAt (k, down));
              k.mouseDrag (mouseEventAt (k, down.translated (0.0f, -10.0f), down));
              restAndExpectKnobKept ("while the pointer rests");
              // The button is still down: the same drag goes on after the pause, from 10 to 30
              // pixels above the press.
              k.mouseDrag (mouseEventAt (k, down.translated (0.0f, -30.0f), down));
              k.mouseUp (mouseEventAt (k, down.translated (0.0f, -30.0f), down));
              restAndExpectKnobKept ("after letting go");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a play-through that is off and has been read back as off. The turn
        // then switches it on, the same change that moves the knob to 1 when it is made elsewhere.
        turnKnobTo (0.0);
        settle();
        panel->timerCallback (MainComponent::RefreshTimer);
        ASSERT_EQ (monitorLabel().getText(), "OFF");

        c.turn (knob());
    }
}

TEST_F (ReadyPanel, SampleRateClicksPowerMessagesAndOtherEventsHoldNothing)
{
    auto& rate44 = button ("44");
    rate44.setToggleState (true, juce::dontSendNotification);
    panel->buttonClicked (&rate44);
    EXPECT_EQ (sim().getSnapshot().rateIn, 44100.0);
    EXPECT_EQ (sim().getSnapshot().rateOut, 44100.0);
    // Unlike a mute click, a rate click starts no hold, although it writes both sides at once.
    EXPECT_FALSE (panel->isHoldingReadBack());
    EXPECT_FALSE (panel->isTimerRunning (MainComponent::EditHoldTimer));

    settle();
    const auto before = inLeftLabel().getText();
    sim().sleep();
    sim().wake();
    settle();
    EXPECT_TRUE (knob().isVisible());
    EXPECT_EQ (inLeftLabel().getText(), before);
}

TEST_F (ReadyPanel, UnplugHidesAndClearsAndPluggingBringsThePanelBackWithMonitoringOff)
{
    knob().setValue (3000, juce::sendNotificationSync);
    settle();
    // Due 300 ms from now, so it can fall after the unplugging and must not fill the cleared
    // readouts again.
    panel->startTimer (MainComponent::RefreshTimer, 300);   // a read-back still pending
    sim().unplug();

    ASSERT_TRUE (waitUntil ([this] { return ! knob().isVisible(); }));
    // The condition is never true, so this runs messages for the full 500 ms, longer than the
    // pending read-back needs to come due.
    waitUntil ([] { return false; }, 500);
    EXPECT_FALSE (inputGroup().isVisible());
    EXPECT_FALSE (button ("MuteIn").isVisible());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (label (i).getText(), "") << i;
    EXPECT_EQ (inId(), 0u);

    sim().plug();
    // The knob stood at 3000 before the unplugging; that level is not restored, and monitoring
    // starts again from OFF.
    ASSERT_TRUE (waitUntil ([this] { return knob().isVisible() && monitorLabel().getText() == "OFF"; }, 8000));
    EXPECT_FALSE (sim().getSnapshot().playThru);
    EXPECT_EQ (knob().getValue(), 0.0);
}

TEST_F (UnpluggedPanel, StartsBlankUntilTheDeviceArrives)
{
    // Gives start-up messages 300 ms to run, so that the blank panel is not merely one that has
    // had no time to fill.
    waitUntil ([] { return false; }, 300);
    EXPECT_FALSE (knob().isVisible());
    EXPECT_FALSE (inputGroup().isVisible());
    EXPECT_EQ (monitorLabel().getText(), "");

    sim().plug();
    ASSERT_TRUE (waitUntil ([this] { return knob().isVisible() && monitorLabel().getText() == "OFF"; }, 8000));
    EXPECT_NE (inLeftLabel().getText(), "");
}

TEST (PanelTeardown, NoDeviceEventReachesAPanelThatHasGone)
{
    RecordingBackend backend (true);
    ScopedPlatform installed (backend);
    juce::TemporaryFile folder;
    ::setenv ("XDG_CONFIG_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);

    auto panel = std::make_unique<MainComponent>();
    // Waits until the input side is known, so that there is a device whose events could reach the
    // panel.
    ASSERT_TRUE (waitUntil ([&] { return gInAudioObjectID.load() != 0; }, 8000));
    // Kept only to be passed as the owner: after the reset it points to a destroyed panel and must
    // not be read through.
    auto* gone = panel.get();
    panel.reset();

    // A late notification from the audio service, and a direct call with the old owner.
    backend.sim.setVolume (SimulatedKestrola::Side::input, 1, 30.0f);
    MainComponent::OnApiCallback (gone, nullptr, DevicePropertyChanged);
    MainComponent::OnApiCallback (gone, nullptr, DeviceRemoved);
    // Lets anything the late events posted run while the panel is gone; the test passes by getting
    // to its end.
    waitUntil ([] { return false; }, 200);
    SUCCEED();
}

TEST_F (ReadyPanel, ADragHeldStillIsNotMovedBackByARefreshADeviceEventScheduledMeanwhile)
{
    // A quiet spell first: the framework's timer thread then looks seldom, and a hold that
    // counted that spell against itself would end at once.
    for (const auto quietMs : { 700, 300 })
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (quietMs);
        ASSERT_FALSE (panel->isHoldingReadBack());

        // Picks a value the slider does not have already, since setting the same value again would
        // send no notification and start no hold.
        const auto moved = inputGroup().getLeftValue() == 12.5 ? 14.0 : 12.5;
        // Read before the move, so the hold cannot have begun earlier. The loop below stops at 48
        // ms, short of 50, to leave room for rounding.
        const auto startedAt = juce::Time::getMillisecondCounterHiRes();
        inputGroup().getLeftSlider().setValue (moved, juce::sendNotificationSync);

        // Once the move is written (the hold starts with the write), the device reports a value
        // of its own, which schedules a refresh.
        ASSERT_TRUE (waitUntil ([this] { return panel->isHoldingReadBack(); }, 5000));

        sim().setVolume (SimulatedKestrola::Side::input, 1, 20.0f);

        // The hold lasts 50 ms from the move (whole milliseconds on the framework's counter).
        while (juce::Time::getMillisecondCounterHiRes() - startedAt < 48.0)
        {
            // Runs the message loop in steps of 1 ms, so that a refresh coming due is handled and
            // its effect checked soon after.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            ASSERT_EQ (inputGroup().getLeftValue(), moved)
                << "moved back " << juce::Time::getMillisecondCounterHiRes() - startedAt << " ms into the hold";
        }

        // The refresh that came during the hold was dropped; the next one after it shows the
        // device's value, as always.
        ASSERT_TRUE (waitUntil ([this] { return ! panel->isHoldingReadBack(); }, 5000));
        panel->timerCallback (MainComponent::RefreshTimer);
        EXPECT_EQ (inputGroup().getLeftValue(), 20.0);
    }
}
