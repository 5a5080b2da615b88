/*
 * Runs the real panel with two simulated microphones attached and checks that display, writes and
 * USB requests follow the one being shown. The tests act through the panel's menu and controls or
 * directly on the simulator, then compare the panel, the simulator's snapshots and the property
 * writes recorded by the backend. Those writes pile up until takeWrites() is called, so a test
 * drains them before the action it wants to judge. Changes arrive with a delay, hence a wait or
 * settle() between an action and its checks. The choice and the names are kept in settings, which
 * restartPanel() puts to use by building a new panel.
 */
#include "unit/panel/PanelFixture.h"

#include "device/Microphones.h"
#include "device/UsbControlChannel.h"
#include "platform/sim/SimCommands.h"
#include "settings/SettingsOptions.h"

namespace
{
    using Side = SimulatedKestrola::Side;

    // Indices into the simulator, not places in the list of attached microphones; choose()
    // translates from one to the other.
    constexpr int first = 0;
    constexpr int second = 1;

    /** The real panel over two simulated microphones of the same kind, the first one shown. */
    class TwoMicrophonesPanel : public PanelFixture
    {
    protected:
        TwoMicrophonesPanel() : PanelFixture (true, 2) {}

        void SetUp() override
        {
            PanelFixture::SetUp();
            waitForReadyPanel();
            // The panel is ready as soon as the first microphone is shown, which may be before the
            // second is listed. Tests index the list up to 1, so both must be there.
            ASSERT_TRUE (waitUntil ([] { return attachedMicrophones().size() == 2; }));
            // Drops what the panel wrote while starting, so that a test sees only the writes it
            // causes itself.
            backend.audio.takeWrites();
        }

        // Both object ids must belong to the same microphone, so a panel that has switched its
        // input but not yet its output does not count as showing either.
        bool shows (int microphone)
        {
            return inId() == SimulatedKestrola::objectOf (Side::input, microphone)
                && outId() == SimulatedKestrola::objectOf (Side::output, microphone)
                && knob().isVisible();
        }

        bool isBlank()
        {
            return inId() == 0 && outId() == 0 && ! knob().isVisible() && ! inputGroup().isVisible();
        }

        /** Picks a microphone from the Config menu, as the user does, and waits for the panel to show it. */
        void choose (int microphone)
        {
            // Looks the microphone up by identity because its place in the list gives the menu id:
            // found at place 1, it is firstMicrophoneMenuId + 1.
            const auto identity = sim().getSnapshot (microphone).identity;
            const auto attached = attachedMicrophones();
            const auto place = std::find_if (attached.begin(), attached.end(), [&] (const AttachedMicrophone& m) { return m.identity == identity; });
            // A failed assertion leaves only this helper, not the calling test, and needs it to
            // return void.
            ASSERT_NE (place, attached.end());
            panel->menuItemSelected (MainComponent::firstMicrophoneMenuId + (int) (place - attached.begin()), 1);
            waitForReadyPanel();
        }

        /** What a microphone holds, for comparisons: its whole state as the simulator reports it. */
        juce::String stateOf (int microphone)
        {
            return juce::JSON::toString (simStateAsVar (sim().getSnapshot (microphone)));
        }

        // An empty list passes, so this proves that no write went astray, not that a write was
        // made.
        void expectWritesOnlyTo (int microphone, const std::vector<PropertyWrite>& writes)
        {
            for (const auto& w : writes)
                EXPECT_TRUE (w.object == SimulatedKestrola::objectOf (Side::input, microphone)
                             || w.object == SimulatedKestrola::objectOf (Side::output, microphone)) << testing::PrintToString (w);
        }

        void restartPanel()
        {
            // The old panel must be gone before the new one is built. Assigning directly would
            // construct the second while the first is still alive and using the same devices.
            panel.reset();
            panel = std::make_unique<MainComponent>();
            panel->setSize (540, 580 + panel->getMenuBarHeight());
        }
    };
}

TEST_F (TwoMicrophonesPanel, EachMicrophoneIsKnownByItsOwnIdentityAndNameAndTheOtherIsLeftAlone)
{
    const auto microphones = attachedMicrophones();
    ASSERT_EQ (microphones.size(), 2u);
    EXPECT_NE (microphones[0].identity, microphones[1].identity);
    EXPECT_EQ (panel->microphoneName (microphones[0]), "Kestrola 0001");
    EXPECT_EQ (panel->microphoneName (microphones[1]), "Kestrola 0002");

    EXPECT_TRUE (shows (first));

    // The second one was neither written, nor opened, nor configured.
    EXPECT_FALSE (sim().getSnapshot (second).playThru);
    // These hold because the panel opens only the microphone it shows; the first one's open device
    // below is the counterpart.
    EXPECT_TRUE (sim().getUsbRequests (second).empty());
    EXPECT_EQ (sim().getUsbStats (second).configuration, 0);
    EXPECT_FALSE (sim().getUsbStats (second).deviceOpen);
    EXPECT_TRUE (sim().getUsbStats (first).deviceOpen);

    // Collects every ticked entry instead of looking for one, so a second tick fails the
    // comparison as surely as a missing one.
    const auto menu = panel->microphoneMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    juce::StringArray ticked;

    while (items.next())
        if (items.getItem().isTicked)
            ticked.add (items.getItem().text);

    EXPECT_EQ (ticked, juce::StringArray ("Kestrola 0001"));
}

TEST_F (TwoMicrophonesPanel, EveryEditAfterChoosingTheSecondReachesTheSecondOnly)
{
    // Set while the first is still shown, so the 20.0 expected later proves that choosing reads
    // the level from the second microphone itself.
    sim().setVolume (Side::input, 1, 20.0f, second);
    settle();
    // Taken before the choice, so that whatever the panel does to the first one on leaving it is
    // compared as well.
    const auto firstBefore = stateOf (first);
    const auto firstUsbBefore = sim().getUsbRequests (first).size();

    choose (second);

    // Everything shows the second one, as if it had just been plugged in.
    EXPECT_TRUE (shows (second));
    EXPECT_DOUBLE_EQ (inputGroup().getLeftValue(), 20.0);
    EXPECT_TRUE (sim().getUsbStats (second).deviceOpen);
    EXPECT_FALSE (sim().getUsbStats (first).deviceOpen);

    inputGroup().setLevels (30.0, 30.0);
    inputGroup().sendActionMessage ("volume_update");
    // The knob notifies synchronously, but triggerClick() below only posts its click, so the
    // snapshot must wait for settle().
    knob().setValue (2816.0, juce::sendNotificationSync);
    button ("MuteIn").triggerClick();
    button ("MuteOut").triggerClick();
    settle();

    auto secondState = sim().getSnapshot (second);
    EXPECT_FLOAT_EQ (secondState.inVolume[0], 30.0f);
    EXPECT_TRUE (secondState.inMute);
    EXPECT_TRUE (secondState.outMute);
    EXPECT_TRUE (secondState.playThru);
    EXPECT_EQ (secondState.monitorLevel[0], 2816);
    EXPECT_EQ (secondState.monitorLevel[1], 2816);

    panel->menuItemSelected (8195, 1);   // Config ▸ Factory Defaults
    settle();

    // A snapshot is a copy and has to be taken again. The input volume goes from 30 back to 0, and
    // mute and play-through go from on to off.
    secondState = sim().getSnapshot (second);
    EXPECT_FLOAT_EQ (secondState.inVolume[0], 0.0f);
    EXPECT_FALSE (secondState.inMute);
    EXPECT_FALSE (secondState.playThru);

    // Nothing has drained the writes since SetUp(), so this covers the choice, the edits and the
    // factory defaults together.
    expectWritesOnlyTo (second, backend.audio.takeWrites());
    EXPECT_EQ (stateOf (first), firstBefore);
    EXPECT_EQ (sim().getUsbRequests (first).size(), firstUsbBefore);
}

TEST_F (TwoMicrophonesPanel, AChangeMadeOnTheMicrophoneNotShownChangesNothingAndWritesNothing)
{
    choose (second);
    // Choosing may write to the second microphone; without this, those writes would fail the check
    // for none below.
    backend.audio.takeWrites();
    const auto readouts = inLeftLabel().getText() + outLeftLabel().getText() + monitorLabel().getText();
    const auto usbToSecond = sim().getUsbRequests (second).size();
    const auto usbToFirst = sim().getUsbRequests (first).size();

    sim().setVolume (Side::input, 1, 33.0f, first);
    sim().setPlayThru (true, first);
    sim().setMute (Side::output, true, first);
    // Nothing visible is expected to happen, so there is no condition to wait for; settle() gives
    // a wrong reaction time to show up.
    settle();

    EXPECT_EQ (inLeftLabel().getText() + outLeftLabel().getText() + monitorLabel().getText(), readouts);
    EXPECT_TRUE (backend.audio.takeWrites().empty());
    EXPECT_TRUE (sim().getSnapshot (first).playThru) << "the refresh must not switch the other's play-through off";
    EXPECT_EQ (sim().getUsbRequests (second).size(), usbToSecond);
    EXPECT_EQ (sim().getUsbRequests (first).size(), usbToFirst) << "no monitoring level may reach the other one";
}

TEST_F (TwoMicrophonesPanel, PlugOrderDecidesNothingButTheShownOneComingAndGoing)
{
    choose (second);

    // Each step starts from what the previous one left plugged in, so the order matters and a step
    // cannot be moved alone.
    struct Step { const char* what; bool plug; int microphone; int shown; };   // shown: -1 blank
    const Step steps[] {
        { "unplug the first", false, first, second },
        { "plug the first back", true, first, second },
        { "unplug the second", false, second, -1 },
        { "unplug the first too", false, first, -1 },
        { "plug the second back", true, second, second },
        { "plug the first", true, first, second },
        { "unplug the second again", false, second, -1 },
        { "plug the second back again", true, second, second },
    };

    for (const auto& step : steps)
    {
        backend.audio.takeWrites();
        // Counted before the plug event, so that a request sent in answer to it shows up as a
        // difference.
        const auto otherUsb = sim().getUsbRequests (step.microphone == first ? first : second).size();

        if (step.plug)
            sim().plug (step.microphone);
        else
            sim().unplug (step.microphone);

        if (step.shown < 0)
        {
            // Blank once is not enough: after "unplug the second" the first is still attached, and
            // the panel could turn to it a moment later. It is therefore checked again after
            // settling.
            ASSERT_TRUE (waitUntil ([this] { return isBlank(); })) << step.what;
            settle();
            EXPECT_TRUE (isBlank()) << step.what;
            EXPECT_TRUE (backend.audio.takeWrites().empty()) << step.what;
        }
        else if (step.plug && step.microphone == step.shown)
        {
            // The shown microphone has come back, so the panel may set it up again, but must write
            // to no other.
            waitForReadyPanel();
            EXPECT_TRUE (shows (step.shown)) << step.what;
            expectWritesOnlyTo (step.shown, backend.audio.takeWrites());
        }
        else
        {
            // The microphone not shown came or went. In "unplug the first", microphone is 0 and
            // shown is 1, so the panel keeps showing 1 and writes nothing.
            settle();
            EXPECT_TRUE (shows (step.shown)) << step.what;
            EXPECT_TRUE (backend.audio.takeWrites().empty()) << step.what;

            if (step.microphone == first)
            {
                EXPECT_EQ (sim().getUsbRequests (first).size(), otherUsb) << step.what;
            }
        }
    }
}

TEST_F (TwoMicrophonesPanel, TheChoiceIsTakenAgainAtTheNextStartAndKeptWhileItsMicrophoneIsAway)
{
    choose (second);
    // Kept for the comparison at the end, after the second has been away and back.
    const auto chosen = sim().getSnapshot (second).identity;
    EXPECT_EQ (panel->appProperties.getUserSettings()->getValue (chosenMicrophoneKey), chosen);

    restartPanel();
    waitForReadyPanel();
    EXPECT_TRUE (shows (second));

    // Away at start: the first one is shown, and the choice stays for the next start.
    sim().unplug (second);
    restartPanel();
    waitForReadyPanel();
    EXPECT_TRUE (shows (first));

    // Coming back while another is shown, it does not take the panel over.
    sim().plug (second);
    // Makes sure the return has been noticed; otherwise the checks below could pass merely because
    // nothing had happened yet.
    ASSERT_TRUE (waitUntil ([] { return attachedMicrophones().size() == 2; }));
    settle();
    EXPECT_TRUE (shows (first));
    EXPECT_FALSE (sim().getUsbStats (second).deviceOpen);

    restartPanel();
    waitForReadyPanel();
    EXPECT_TRUE (shows (second));
    // Showing the first one in its place did not overwrite the stored choice.
    EXPECT_EQ (panel->appProperties.getUserSettings()->getValue (chosenMicrophoneKey), chosen);
}

TEST_F (TwoMicrophonesPanel, ARenamedMicrophoneKeepsItsNameByIdentity)
{
    panel->renameShownMicrophone ("Host");
    choose (second);
    // Only the text before the line break is kept, so the name becomes "Guest".
    panel->renameShownMicrophone ("Guest\nsecond line");

    const auto microphones = attachedMicrophones();
    EXPECT_EQ (panel->microphoneName (microphones[0]), "Host");
    EXPECT_EQ (panel->microphoneName (microphones[1]), "Guest");

    restartPanel();
    waitForReadyPanel();
    EXPECT_EQ (panel->microphoneName (attachedMicrophones()[0]), "Host");

    ASSERT_TRUE (shows (second));
    // An empty name removes the given one, and the microphone goes back to its default name.
    panel->renameShownMicrophone ("");
    EXPECT_EQ (panel->microphoneName ({ sim().getSnapshot (second).identity, sim().getSnapshot (second).serial }), "Kestrola 0002");
}

TEST_F (TwoMicrophonesPanel, TheRenameDialogGivesTheKeyboardToItsField)
{
    panel->menuItemSelected (MainComponent::renameMicrophoneMenuId, 1);
    // The cast gives null both when no dialog is open and when the modal component is of another
    // kind; the assertion stops the test before it is used.
    auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    ASSERT_EQ (dialog->getComponentID(), "renameMicrophone");
    auto* field = dialog->getTextEditor ("name");
    ASSERT_NE (field, nullptr);

    // What the dialog hands the keyboard to once the window manager focuses it: the field, so
    // that typing renames without a click in it first.
    const auto traverser = dialog->createKeyboardFocusTraverser();
    EXPECT_EQ (traverser->getDefaultComponent (dialog), field);

    // Leaving with 0 must not rename. The dialog goes away later, from the message loop, hence the
    // wait.
    dialog->exitModalState (0);
    EXPECT_TRUE (waitUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_EQ (panel->microphoneName (attachedMicrophones()[0]), "Kestrola 0001");
}
