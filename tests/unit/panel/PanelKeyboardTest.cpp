/*
 * Sends key presses and accessibility calls straight to the panel's controls, with a simulated
 * device behind them, and checks both what is written to the device and what the panel then shows.
 * Fader tests start with showLevels, which brings device and panel to the same known levels and
 * drops earlier writes. A key or value change follows, and nextVolumeWrites then gathers the
 * writes it causes. That order matters, since a leftover write would be counted as part of the
 * change under test. The remaining tests cover the focus order, the knob, the mute buttons and the
 * names and values a screen reader gets.
 */
#include "unit/controls/ControlsTestHelpers.h"
#include "unit/panel/PanelFixture.h"

#include "device/UsbControlChannel.h"

namespace
{
    class KeyboardPanel : public PanelFixture
    {
    protected:
        void SetUp() override
        {
            PanelFixture::SetUp();
            waitForReadyPanel();

            // The pointer of the machine running the test must not link the faders.
            inputGroup().stopTimer();
            outputGroup().stopTimer();

            // The framework gives a component its accessibility handler only once it is in a
            // window; this one is never shown.
            panel->addToDesktop (0);
        }

        /** A key as the framework hands it to the control that holds the focus. */
        static bool press (juce::Component& control, const juce::KeyPress& key)
        {
            // Calls the handler directly, so no focus or real key event is needed. The result
            // tells whether the control used the key; false leaves it to whoever handles keys
            // next.
            return control.keyPressed (key);
        }

        static bool press (juce::Component& control, int keyCode)
        {
            return press (control, juce::KeyPress (keyCode));
        }

        /** Sets the device's levels and waits until the panel shows them and is at rest. */
        void showLevels (double inLeft, double inRight, double outLeft, double outRight)
        {
            using Side = SimulatedKestrola::Side;
            // Channel 1 is left and 2 is right. The callers pass multiples of 0.25, which float
            // holds exactly, so the == comparisons below can succeed; a level such as 10.1 changes
            // when narrowed to float.
            sim().setVolume (Side::input, 1, (float) inLeft);
            sim().setVolume (Side::input, 2, (float) inRight);
            sim().setVolume (Side::output, 1, (float) outLeft);
            sim().setVolume (Side::output, 2, (float) outRight);

            const auto shown = waitUntil ([&]
            {
                return inputGroup().getLeftValue() == inLeft && inputGroup().getRightValue() == inRight
                    && outputGroup().getLeftValue() == outLeft && outputGroup().getRightValue() == outRight;
            });
            // A fatal assertion leaves only this helper, not the test that called it, and it
            // compiles only because the helper returns void.
            ASSERT_TRUE (shown);
            settle();
            // Dropped last, once the panel is at rest, so that the next writes seen belong to the
            // user change that follows.
            backend.audio.takeWrites();
        }

        /** The four volume writes one user change makes, each with whether the read-back was held as it was made. */
        std::vector<PropertyWrite> nextVolumeWrites (std::vector<bool>& holding)
        {
            // The flag is read inside the write itself, because the hold may have ended by the
            // time the writes are collected. Callers make their change first and then call this,
            // so four flags are found only if the writes come after the key handler has returned.
            backend.audio.onPanelWrite = [&] { holding.push_back (panel->isHoldingReadBack()); };
            std::vector<PropertyWrite> writes;
            // The result of the wait is ignored on purpose of the return value: after a timeout
            // the vector is simply shorter than four, and the callers' size check reports it.
            // Batches are added up because the four writes need not arrive in one poll.
            waitUntil ([&]
            {
                auto w = backend.audio.takeWrites();
                writes.insert (writes.end(), w.begin(), w.end());
                return writes.size() >= 4;
            });
            // The callback refers to the caller's vector, so it must be gone before that vector
            // is.
            backend.audio.onPanelWrite = nullptr;
            return writes;
        }

        juce::StringArray titles (const std::vector<juce::Component*>& components)
        {
            juce::StringArray result;

            for (auto* c : components)
                result.add (c->getTitle());

            return result;
        }
    };

    // Passing false starts the fixture without the device. There is no wait for a ready panel
    // here, as the controls stay hidden until a device arrives.
    class UnpluggedKeyboardPanel : public PanelFixture
    {
    protected:
        UnpluggedKeyboardPanel() : PanelFixture (false) {}
    };

    // Left to right across the faders, with the knob between the two groups, then the mute buttons
    // in the row below.
    const juce::StringArray pictureOrder { "Input gain, left", "Input gain, right", "Monitoring level",
                                           "Output level, left", "Output level, right", "Mute input", "Mute output" };
}

TEST_F (KeyboardPanel, TabGoesThroughTheControlsInThePicturesOrderAndStaysInThePanel)
{
    const auto traverser = panel->createKeyboardFocusTraverser();
    const auto controls = traverser->getAllComponents (panel.get());
    EXPECT_EQ (titles (controls), pictureOrder);

    for (size_t i = 0; i < controls.size(); ++i)
    {
        SCOPED_TRACE (controls[i]->getTitle());
        EXPECT_TRUE (controls[i]->getWantsKeyboardFocus());

        // The framework goes round within the panel: past the last control it comes back to the first.
        EXPECT_EQ (controls[i]->findKeyboardFocusContainer(), panel.get());
        // The traverser's own list does not wrap: for the last of the seven controls, i = 6, it
        // gives nullptr, and coming back to the first is left to the framework.
        EXPECT_EQ (traverser->getNextComponent (controls[i]), i + 1 < controls.size() ? controls[i + 1] : nullptr);
    }

    // The panel takes the focus when its window is activated, so that the first Tab reaches it.
    EXPECT_TRUE (panel->getWantsKeyboardFocus());
    EXPECT_TRUE (panel->isKeyboardFocusContainer());
}

TEST_F (UnpluggedKeyboardPanel, HiddenControlsAreNoStops)
{
    // Confirms the starting point, so that the empty list below is the result of hidden controls.
    ASSERT_FALSE (knob().isVisible());
    EXPECT_TRUE (panel->createKeyboardFocusTraverser()->getAllComponents (panel.get()).empty());
}

TEST_F (KeyboardPanel, FaderKeysWriteTheDeviceThroughTheDragsHandlers)
{
    struct Case { const char* title; int key; double inLeft, inRight, outLeft, outRight; };
    // Each row starts again from 10, 20, -20 and -30 dB and changes one of them. Arrows move by
    // 0.25 dB and page keys by 3 dB, so page up on the right output goes from -30 to -27. Home and
    // End go to the ends of the range, 0 to 34 for the input and -40 to 0 for the output.
    const Case cases[] {
        { "Input gain, left", juce::KeyPress::upKey, 10.25, 20.0, -20.0, -30.0 },
        { "Input gain, left", juce::KeyPress::rightKey, 10.25, 20.0, -20.0, -30.0 },
        { "Input gain, left", juce::KeyPress::downKey, 9.75, 20.0, -20.0, -30.0 },
        { "Input gain, left", juce::KeyPress::pageUpKey, 13.0, 20.0, -20.0, -30.0 },
        { "Input gain, right", juce::KeyPress::pageDownKey, 10.0, 17.0, -20.0, -30.0 },
        { "Input gain, right", juce::KeyPress::endKey, 10.0, 34.0, -20.0, -30.0 },
        { "Input gain, right", juce::KeyPress::homeKey, 10.0, 0.0, -20.0, -30.0 },
        { "Output level, left", juce::KeyPress::downKey, 10.0, 20.0, -20.25, -30.0 },
        { "Output level, left", juce::KeyPress::homeKey, 10.0, 20.0, -40.0, -30.0 },
        { "Output level, right", juce::KeyPress::endKey, 10.0, 20.0, -20.0, 0.0 },
        { "Output level, right", juce::KeyPress::pageUpKey, 10.0, 20.0, -20.0, -27.0 },
    };

    const auto controls = panel->createKeyboardFocusTraverser()->getAllComponents (panel.get());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.title) + ", key " + juce::String (c.key));
        showLevels (10.0, 20.0, -20.0, -30.0);

        auto* fader = *std::find_if (controls.begin(), controls.end(), [&] (auto* x) { return x->getTitle() == c.title; });
        ASSERT_TRUE (press (*fader, c.key));

        std::vector<bool> holding;
        const auto writes = nextVolumeWrites (holding);
        // One key writes all four volumes, in the order input left, input right, output left,
        // output right. The three that were not touched must be written with their old values.
        ASSERT_EQ (writes.size(), 4u) << testing::PrintToString (writes);
        EXPECT_EQ (writes[0].value, c.inLeft);
        EXPECT_EQ (writes[1].value, c.inRight);
        EXPECT_EQ (writes[2].value, c.outLeft);
        EXPECT_EQ (writes[3].value, c.outRight);
        EXPECT_EQ (holding, std::vector<bool> (4, true)) << "held as a drag holds the read-back";
        // The label is checked in every row, also when another fader moved. The count is of all
        // digits: 9.75 with two figures reads 9.8, and 13.0 with three reads 13.0. The trim
        // removes the padding of the label's text.
        EXPECT_EQ (inLeftLabel().getText().trim(), juce::String::toDecimalStringWithSignificantFigures (c.inLeft, c.inLeft < 10.0 ? 2 : 3) + " dB");
    }
}

TEST_F (KeyboardPanel, AKeyOnALinkedFaderMovesBothAsALinkedDragDoes)
{
    showLevels (10.0, 14.0, -20.0, -30.0);
    auto& group = inputGroup();
    // The link follows the pointer's place, so a move onto the centre of the link area switches it
    // on. It stays on because SetUp stopped the timer that would look at the real pointer.
    group.mouseMove (ControlsTest::mouseEventAt (group, group.getLinkArea().getCentre().toFloat()));
    ASSERT_TRUE (group.isLinked());

    // Both faders move by the same 3 dB, 10 to 13 and 14 to 17, which keeps the 4 dB between them.
    ASSERT_TRUE (press (group.getLeftSlider(), juce::KeyPress::pageUpKey));

    std::vector<bool> holding;
    const auto writes = nextVolumeWrites (holding);
    ASSERT_EQ (writes.size(), 4u) << testing::PrintToString (writes);
    EXPECT_EQ (writes[0].value, 13.0);
    EXPECT_EQ (writes[1].value, 17.0);
    // The snapshot's input levels start at index 0 for channel 1, so index 1 is the right channel.
    EXPECT_EQ (sim().getSnapshot().inVolume[1], 17.0f);
}

TEST_F (KeyboardPanel, KnobKeysMoveByWholePercentagesAndSwitchPlayThrough)
{
    struct Case { int key; const char* readout; bool playThru; };
    // The rows build on one another from OFF and must keep their order: 0, 1, 2, then a page of
    // ten to 12, back to 11, up to 100, down to 90 and OFF. The repeated keys at 100 and OFF show
    // that the value stops at the ends, while the key still counts as used.
    const Case cases[] {
        { juce::KeyPress::upKey, "1", true },
        { juce::KeyPress::upKey, "2", true },
        { juce::KeyPress::pageUpKey, "12", true },
        { juce::KeyPress::downKey, "11", true },
        { juce::KeyPress::endKey, "100", true },
        { juce::KeyPress::upKey, "100", true },
        { juce::KeyPress::pageDownKey, "90", true },
        { juce::KeyPress::homeKey, "OFF", false },
        { juce::KeyPress::downKey, "OFF", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " -> " + c.readout);
        ASSERT_TRUE (press (knob(), c.key));

        EXPECT_EQ (monitorLabel().getText(), c.readout);
        // Nothing waits between the key and these checks, so readout, device and accessible value
        // must all have changed by the time the key handler returns.
        EXPECT_EQ (sim().getSnapshot().playThru, c.playThru);
        EXPECT_EQ (knob().getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(),
                   c.playThru ? juce::String (c.readout) + " %" : juce::String ("OFF"));
    }
}

TEST_F (KeyboardPanel, SpaceAndReturnToggleAMuteButtonThroughItsClick)
{
    // The member pointer selects which mute flag of the snapshot belongs to the button, so one
    // loop serves both.
    struct Case { const char* button; bool SimSnapshot::* muted; };

    for (const auto& c : { Case { "MuteIn", &SimSnapshot::inMute }, Case { "MuteOut", &SimSnapshot::outMute } })
    {
        for (auto key : { juce::KeyPress::spaceKey, juce::KeyPress::returnKey })
        {
            SCOPED_TRACE (juce::String (c.button) + ", key " + juce::String (key));
            settle();
            // Each key flips the state the previous one left, so the expected result is the
            // opposite of this value and not a fixed one.
            const auto before = sim().getSnapshot().*c.muted;

            // The hold is short: on a loaded machine it may be over by the time the device's
            // change is seen, so it is read as the panel writes.
            std::vector<bool> holding;
            backend.audio.onPanelWrite = [&] { holding.push_back (panel->isHoldingReadBack()); };

            ASSERT_TRUE (press (button (c.button), key));
            ASSERT_TRUE (waitUntil ([&] { return sim().getSnapshot().*c.muted != before; }));
            backend.audio.onPanelWrite = nullptr;
            EXPECT_EQ (button (c.button).getToggleState(), ! before);
            // Exactly one write per key, made while the read-back was held; a second write would
            // add a second flag.
            EXPECT_EQ (holding, std::vector<bool> { true });
        }
    }
}

TEST_F (KeyboardPanel, KeysWithAModifierAreLeftToTheMenus)
{
    showLevels (10.0, 20.0, -20.0, -30.0);
    const juce::KeyPress ctrlUp (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0);

    // The same key without the modifier would move the fader to 10.25, so the unchanged 10.0 below
    // shows that nothing was done with it.
    EXPECT_FALSE (press (inputGroup().getLeftSlider(), ctrlUp));
    EXPECT_FALSE (press (knob(), ctrlUp));
    EXPECT_FALSE (press (button ("MuteIn"), juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_EQ (inputGroup().getLeftValue(), 10.0);
}

TEST_F (KeyboardPanel, EveryControlHasAnAccessibleNameAndValue)
{
    showLevels (12.25, 0.0, -7.5, -40.0);

    struct Case { const char* title; juce::AccessibilityRole role; const char* value; };
    // Rows follow the focus order, as they are matched by index. A null value marks the buttons,
    // which are checked for being checkable instead of for a text. The knob reads OFF because
    // showLevels leaves it alone.
    const Case cases[] {
        { "Input gain, left", juce::AccessibilityRole::slider, "12.25 dB" },
        { "Input gain, right", juce::AccessibilityRole::slider, "0.00 dB" },
        { "Monitoring level", juce::AccessibilityRole::slider, "OFF" },
        { "Output level, left", juce::AccessibilityRole::slider, "-7.50 dB" },
        { "Output level, right", juce::AccessibilityRole::slider, "-40.00 dB" },
        { "Mute input", juce::AccessibilityRole::button, nullptr },
        { "Mute output", juce::AccessibilityRole::button, nullptr },
    };

    const auto controls = panel->createKeyboardFocusTraverser()->getAllComponents (panel.get());
    ASSERT_EQ (controls.size(), std::size (cases));

    for (size_t i = 0; i < controls.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.title);
        auto* handler = controls[i]->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getTitle(), c.title);
        EXPECT_EQ (handler->getRole(), c.role);

        if (c.value != nullptr)
            EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), c.value);
        else
            EXPECT_TRUE (handler->getCurrentState().isCheckable());
    }

    // A screen reader that sets a value goes through the same handlers as the pointer.
    backend.audio.takeWrites();
    // The first control is the left input fader, so its new level is the first of the four writes.
    controls[0]->getAccessibilityHandler()->getValueInterface()->setValue (20.0);
    std::vector<bool> holding;
    const auto writes = nextVolumeWrites (holding);
    ASSERT_EQ (writes.size(), 4u) << testing::PrintToString (writes);
    EXPECT_EQ (writes[0].value, 20.0);
}
