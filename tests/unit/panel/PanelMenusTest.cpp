/*
 * Drives the panel's menus by item id against a simulated device and checks what reaches the
 * device, the windows and the standard streams. MenuPanel begins with the device present and its
 * start-up writes discarded; AbsentDevicePanel begins with it unplugged. Writes are read by taking
 * them, which empties the record, so a test clears old ones, acts, then takes again. The ids are
 * written out as numbers, so renumbering a menu means changing the selections as well as the
 * expected lists.
 */
#include "unit/panel/PanelFixture.h"

#include "device/TroubleshootingReport.h"
#include "panel/KeptAbove.h"

namespace
{
    class MenuPanel : public PanelFixture
    {
    protected:
        void SetUp() override
        {
            PanelFixture::SetUp();
            waitForReadyPanel();
            backend.audio.takeWrites();
        }

        /** Each item of a menu as "id text [ticked]", separators as "-", submenus as "name>" and their items. */
        static juce::StringArray describe (const juce::PopupMenu& menu)
        {
            juce::StringArray lines;

            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();

                if (item.isSeparator)
                    lines.add ("-");
                else if (item.subMenu != nullptr)
                {
                    // A submenu is flattened into the list, its lines indented by two spaces. The
                    // Config menu therefore has "Sample rate>" at index 2 and the 44100 item at
                    // index 3, which a later test relies on.
                    lines.add (item.text + ">");
                    for (auto& line : describe (*item.subMenu))
                        lines.add ("  " + line);
                }
                else
                    lines.add (juce::String (item.itemID) + " " + item.text + (item.isTicked ? " [ticked]" : "") + (item.isEnabled ? "" : " [disabled]"));
            }

            return lines;
        }

        // Counts the rate writes since the last take. Other writes are taken with them and lost,
        // so a test that needs those must not call this first.
        int rateWrites()
        {
            int count = 0;
            for (auto& w : backend.audio.takeWrites())
                if (w.address.mSelector == kAudioDevicePropertyNominalSampleRate)
                    ++count;
            return count;
        }
    };

    class AbsentDevicePanel : public PanelFixture
    {
    protected:
        // The false starts the fixture without the device; a test plugs it in later or leaves it
        // away.
        AbsentDevicePanel() : PanelFixture (false) {}
    };
}

TEST_F (MenuPanel, MenusNamesItemsIdsSeparatorsAndTicks)
{
    EXPECT_EQ (panel->getMenuBarNames(), juce::StringArray ({ "File", "Config", "Help" }));

    EXPECT_EQ (describe (panel->getMenuForIndex (0, {})),
               juce::StringArray ({ "8192 Always on top", "-", "8193 Sound Settings", "-", "8194 Close" }));
    EXPECT_EQ (describe (panel->getMenuForIndex (1, {})),
               juce::StringArray ({ "8195 Factory Defaults", "-", "Sample rate>", "  8448 44100  Hz", "  8449 48000  Hz [ticked]" }));
    EXPECT_EQ (describe (panel->getMenuForIndex (2, {})), juce::StringArray ("8197 About", juce::String::fromUTF8 ("8198 Troubleshooting\xe2\x80\xa6")));
    EXPECT_TRUE (describe (panel->getMenuForIndex (3, {})).isEmpty());
}

TEST_F (MenuPanel, AlwaysOnTopFollowsTheWindowAndTogglesBack)
{
    juce::DocumentWindow window ("test", juce::Colours::black, 0, true);
    // The window does not own its content, as the fixture's pointer does; hence the content is
    // cleared before the window goes out of scope.
    window.setContentNonOwned (panel.get(), true);
    auto* const nativeWindow = window.getPeer()->getNativeHandle();

    EXPECT_EQ (describe (panel->getMenuForIndex (0, {}))[0], "8192 Always on top");
    panel->menuItemSelected (8192, 0);
    EXPECT_TRUE (KeptAbove::isSet (window));
    EXPECT_EQ (describe (panel->getMenuForIndex (0, {}))[0], "8192 Always on top [ticked]");
    panel->menuItemSelected (8192, 0);
    EXPECT_FALSE (KeptAbove::isSet (window));
    EXPECT_EQ (describe (panel->getMenuForIndex (0, {}))[0], "8192 Always on top");

    // The window manager is asked about the window it has: a native window made anew is framed
    // as a new one, a title bar lower.
    ASSERT_NE (window.getPeer(), nullptr);
    EXPECT_EQ (window.getPeer()->getNativeHandle(), nativeWindow);

    window.clearContentComponent();
}

TEST_F (MenuPanel, ChoosingATickedRateStillSetsItOnce)
{
    ASSERT_TRUE (button ("48").getToggleState());
    panel->menuItemSelected (8449, 1);
    int writes = 0;
    // A poll empties the record, so the counts are added up: one write seen in each of two polls
    // makes 2, where the latest count alone would stay at 1. The count after settling then catches
    // a third write, which this wait would not stay for.
    waitUntil ([&] { writes += rateWrites(); return writes >= 2; });
    settle();
    writes += rateWrites();

    EXPECT_EQ (writes, 2) << "one rate written to each side, once";
    EXPECT_TRUE (button ("48").getToggleState());

    panel->menuItemSelected (8448, 1);
    ASSERT_TRUE (waitUntil ([this] { return button ("44").getToggleState(); }));
    EXPECT_EQ (sim().getSnapshot().rateIn, 44100.0);
    EXPECT_EQ (describe (panel->getMenuForIndex (1, {}))[3], "  8448 44100  Hz [ticked]");
}

TEST_F (AbsentDevicePanel, ARateChoiceChangesNothingWithoutTheDevice)
{
    backend.audio.takeWrites();
    panel->menuItemSelected (8448, 1);
    panel->menuItemSelected (8449, 1);
    // The condition is never true, so this waits the full time and gives a stray write the chance
    // to appear.
    waitUntil ([] { return false; }, 200);

    EXPECT_TRUE (backend.audio.takeWrites().empty());
    EXPECT_FALSE (button ("44").getToggleState());
    EXPECT_FALSE (button ("48").getToggleState());
}

TEST_F (MenuPanel, FactoryDefaultsWriteInOrderAndResetThePanel)
{
    // The order matters: the first round moves the knob to 4000 and its reset brings it back to 0,
    // which is the start the second round needs.
    for (bool knobAlreadyAtZero : { false, true })
    {
        if (! knobAlreadyAtZero)
            knob().setValue (4000, juce::sendNotificationSync);

        sim().setVolume (SimulatedKestrola::Side::input, 1, 20.0f);
        sim().setVolume (SimulatedKestrola::Side::output, 2, -20.0f);
        sim().setMute (SimulatedKestrola::Side::input, true);
        sim().setMute (SimulatedKestrola::Side::output, true);
        settle();
        backend.audio.takeWrites();
        const auto usbBefore = sim().getUsbRequests().size();

        panel->menuItemSelected (8195, 1);
        // Taken at once without waiting, so the reset has to make its writes before
        // menuItemSelected returns.
        const auto writes = backend.audio.takeWrites();

        struct Expected { AudioObjectID object; uint32_t selector, scope, element; double value; };
        const uint32_t vold = kAudioDevicePropertyVolumeDecibels, in = kAudioObjectPropertyScopeInput, out = kAudioObjectPropertyScopeOutput;
        // The order is part of the check: the rate goes to both sides before a volume is written,
        // and the output is unmuted before the input.
        std::vector<Expected> expected {
            { inId(), kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeWildcard, 0, 48000.0 },
            { outId(), kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeWildcard, 0, 48000.0 },
            { outId(), vold, out, 1, 0.0 }, { outId(), vold, out, 2, 0.0 },
            { inId(), vold, in, 1, 0.0 }, { inId(), vold, in, 2, 0.0 },
            { outId(), vold, out, 0, 224.0 }, { outId(), vold, out, 1, 224.0 },
            { outId(), kAudioDevicePropertyMute, out, 0, 0.0 },
            { inId(), kAudioDevicePropertyPlayThru, in, 0, 0.0 },
            { inId(), kAudioDevicePropertyMute, in, 0, 0.0 },
        };
        // Moving the knob back to 0 turns play-through off once more and costs two USB requests.
        // So the first round expects 12 writes and 2 requests, the second 11 and 0.
        if (! knobAlreadyAtZero)
            expected.push_back ({ inId(), kAudioDevicePropertyPlayThru, in, 0, 0.0 });

        ASSERT_EQ (writes.size(), expected.size()) << knobAlreadyAtZero;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& e = expected[i];
            EXPECT_TRUE (writes[i].is (e.object, e.selector, e.scope, e.element)) << "write " << i;
            EXPECT_EQ (writes[i].value, e.value) << "write " << i;
        }

        EXPECT_EQ (sim().getUsbRequests().size() - usbBefore, knobAlreadyAtZero ? 0u : 2u);

        const auto device = sim().getSnapshot();
        EXPECT_EQ (device.inVolume[0], 0.0f);
        EXPECT_EQ (device.outVolume[2], 0.0f);
        EXPECT_FALSE (device.inMute);
        EXPECT_FALSE (device.outMute);
        EXPECT_FALSE (device.playThru);

        EXPECT_EQ (inputGroup().getLeftValue(), 0.0);
        EXPECT_EQ (outputGroup().getRightValue(), 0.0);
        EXPECT_FALSE (button ("MuteIn").getToggleState());
        EXPECT_FALSE (button ("MuteOut").getToggleState());
        EXPECT_EQ (knob().getValue(), 0.0);
        EXPECT_EQ (monitorLabel().getText(), "OFF");
        EXPECT_EQ (inLeftLabel().getText(), "0.0 dB  ");
        EXPECT_EQ (outLeftLabel().getText(), "0.0 dB  ");
    }
}

TEST_F (MenuPanel, AudioSettingsWriteOneLineForEitherOutcome)
{
    // A candidate is a program with its arguments, and the list is tried in order. In the first
    // case the missing program is passed over and "true" gives OK; the second has no candidate
    // that works, the third none to try.
    struct Case { AudioSettingsLauncher::Candidates programs; const char* line; };
    const Case cases[] {
        { { { "kestrola-no-such-settings-program" }, { "true", "--fixed" } }, "Call Audio MIDI Setup: OK\n" },
        { { { "kestrola-no-such-settings-program" }, { "../true" } }, "Call Audio MIDI Setup: not OK\n" },
        { {}, "Call Audio MIDI Setup: not OK\n" },
    };

    for (const auto& c : cases)
    {
        OutputCapture errors (STDERR_FILENO);
        panel->openSystemAudioSettings (c.programs);
        EXPECT_EQ (errors.text(), c.line);
    }
}

TEST_F (MenuPanel, TheStartedSettingsProgramWritesNothingAmongThePanelsLines)
{
    // A stand-in on PATH that talks on both streams, then notes where its standard input, output
    // and error lead.
    const auto folder = juce::File::createTempFile ("programs");
    ASSERT_TRUE (folder.createDirectory());
    const auto streams = folder.getChildFile ("streams");
    const auto program = folder.getChildFile ("kestrola-stand-in-sound-settings");
    // The shell's own process id is used because /proc/self would mean readlink, whose output is
    // the pipe of the command substitution. The result is written as .part and then renamed, so
    // once the file exists it is complete, and both echo lines have been sent by then.
    const auto script = "#!/bin/sh\n"
                        "echo 'sound settings: hello'\n"
                        "echo 'sound settings: warning' >&2\n"
                        "in=$(readlink /proc/$$/fd/0) out=$(readlink /proc/$$/fd/1) err=$(readlink /proc/$$/fd/2)\n"
                        "printf '%s %s %s' \"$in\" \"$out\" \"$err\" > '" + streams.getFullPathName() + ".part'\n"
                        "mv '" + streams.getFullPathName() + ".part' '" + streams.getFullPathName() + "'\n";
    ASSERT_TRUE (program.replaceWithText (script, false, false, "\n"));
    ASSERT_TRUE (program.setExecutePermission (true));

    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    ::setenv ("PATH", (folder.getFullPathName() + ":" + path).toRawUTF8(), 1);

    OutputCapture output (STDOUT_FILENO);
    OutputCapture errors (STDERR_FILENO);
    panel->openSystemAudioSettings ({ { program.getFileName() } });
    const bool ran = waitUntil ([&] { return streams.existsAsFile(); }, 10000);

    EXPECT_EQ (errors.text(), "Call Audio MIDI Setup: OK\n");
    EXPECT_EQ (output.text(), "");
    ::setenv ("PATH", path.toRawUTF8(), 1);

    EXPECT_TRUE (ran);
    EXPECT_EQ (streams.loadFileAsString(), "/dev/null /dev/null /dev/null");
    folder.deleteRecursively();
}

TEST_F (MenuPanel, AboutOpensFiftyPixelsBelowThePanelsCorner)
{
    panel->addToDesktop (0);
    panel->setTopLeftPosition (120, 90);
    panel->setVisible (true);

    juce::Rectangle<int> shownAt;
    // Set up beforehand, as the menu choice does not return until the dialog is closed: the
    // callback runs meanwhile, notes the bounds and closes it. It fills shownAt by reference, so
    // the bounds are there when the test reads them below.
    juce::Timer::callAfterDelay (100, [&]
    {
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent()))
        {
            shownAt = dialog->getBounds();
            dialog->exitModalState (0);
        }
    });

    panel->menuItemSelected (8197, 2);

    // Asked of the panel and not taken as 120, 90, in case the window was put elsewhere. With the
    // corner at 120, 90 the dialog belongs at 120, 140.
    const auto corner = panel->getScreenPosition();
    EXPECT_EQ (shownAt.getPosition(), corner.translated (0, 50));
    EXPECT_EQ (shownAt.getWidth() > 0, true);
    panel->removeFromDesktop();
}

TEST_F (MenuPanel, TroubleshootingShowsTheReportAsItIsAtEachOpeningAndCopiesItWhole)
{
    // Searches the top-level windows themselves, because after panel.reset() the panel can no
    // longer be asked for its dialog.
    const auto windowNamed = [] (const juce::String& name) -> juce::TopLevelWindow*
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i); window->getName() == name)
                return window;

        return nullptr;
    };

    EXPECT_EQ (panel->getTroubleshootingDialog(), nullptr) << "made only when first asked for";
    panel->menuItemSelected (8198, 2);

    auto* dialog = panel->getTroubleshootingDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_FALSE (dialog->isCurrentlyModal()) << "the panel stays usable beside it";
    auto* content = dynamic_cast<TroubleshootingWindow*> (dialog->getContentComponent());
    ASSERT_NE (content, nullptr);
    const auto attached = content->getReport();
    EXPECT_EQ (attached, "Kestrola 2.0.0.0\n" + TroubleshootingReport::text()) << "the version first, for a bug report";
    EXPECT_TRUE (attached.contains (juce::String::fromUTF8 ("\xe2\x9c\x93 Simulated Kestrola on port 1-1, serial KT2404000001\n"))) << attached;

    // Puts a known other text there, so finding the report later shows that the click copied it.
    juce::SystemClipboard::copyTextToClipboard ("before");
    juce::Button* copy = nullptr;

    for (auto* child : content->getChildren())
        if (child->getName() == "copyReport")
            copy = dynamic_cast<juce::Button*> (child);

    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->getButtonText(), "Copy");
    // triggerClick posts the click as a message, so its effects have to be waited for.
    copy->triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return juce::SystemClipboard::getTextFromClipboard() == attached; }));

    // The click shows: the button says it copied, for a moment.
    EXPECT_EQ (copy->getButtonText(), "Copied");
    EXPECT_TRUE (waitUntil ([&] { return copy->getButtonText() == "Copy"; }, TroubleshootingWindow::copiedSignMs + 5000));

    // Closed and opened again after a change, the same window shows the report of now.
    dialog->closeButtonPressed();
    // Closing hides the dialog and keeps it, so the pointers to it and to its content stay usable.
    EXPECT_FALSE (dialog->isVisible());
    sim().unplug();
    panel->menuItemSelected (8198, 2);
    EXPECT_EQ (panel->getTroubleshootingDialog(), dialog);
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_TRUE (content->getReport().contains (juce::String::fromUTF8 ("KT2404000001: unplugged \xe2\x80\x94 Plug it in"))) << content->getReport();

    panel.reset();
    EXPECT_EQ (windowNamed ("Kestrola Troubleshooting"), nullptr);
}

TEST_F (AbsentDevicePanel, AResetAskedForAtStartWaitsForTheDevice)
{
    sim().setVolume (SimulatedKestrola::Side::input, 1, 20.0f);   // no effect while unplugged
    // The request has to be remembered: no write may come before the device does.
    panel->setFactoryDefaultsWhenReady();
    waitUntil ([] { return false; }, 200);
    EXPECT_TRUE (backend.audio.takeWrites().empty());

    sim().plug();
    ASSERT_TRUE (waitUntil ([this] { return knob().isVisible(); }, 8000));
    ASSERT_TRUE (waitUntil ([this] { return sim().getSnapshot().inVolume[0] == 0.0f && sim().getSnapshot().inVolume[1] == 0.0f; }));

    // Once only: a later arrival does not reset again.
    sim().setVolume (SimulatedKestrola::Side::input, 1, 9.0f);
    sim().unplug();
    // Waits for the loss to be seen; otherwise the next wait could pass on the knob still visible
    // from before.
    ASSERT_TRUE (waitUntil ([this] { return ! knob().isVisible(); }));
    sim().plug();
    ASSERT_TRUE (waitUntil ([this] { return knob().isVisible() && monitorLabel().getText() == "OFF"; }, 8000));
    settle();
    // The device keeps its volume while unplugged, so 9.0 remains unless a second reset writes
    // 0.0.
    EXPECT_EQ (sim().getSnapshot().inVolume[0], 9.0f);
}
