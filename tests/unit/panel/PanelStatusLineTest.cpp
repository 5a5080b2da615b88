/*
 * Checks the line the blank panel writes in place of its controls: which state and remedy it gives
 * for each status the backend reports, and that it goes once a microphone is shown. The tests plug
 * and unplug simulated microphones, wait for the panel to follow, and compare getStatusLine(),
 * which is empty when there is nothing to say. With two microphones, they also check that the
 * panel stays blank when the shown one leaves and the other remains.
 */
#include "unit/panel/PanelFixture.h"
#include "device/Microphones.h"

// GoogleTest finds this by argument-dependent lookup, so it has to stand outside the unnamed
// namespace below. It makes a failed comparison print both texts instead of raw bytes.
[[maybe_unused]] static void PrintTo (const StatusLine& line, std::ostream* out)
{
    *out << "\"" << line.state << "\" / \"" << line.remedy << "\"";
}

namespace
{
    // A juce::String built straight from a char pointer expects plain ASCII, so texts with escaped
    // bytes have to go through here to compare equal.
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    // Inherits the fixture's constructors, so the panels below can choose whether microphones
    // start plugged in and how many there are.
    class StatusPanel : public PanelFixture
    {
    protected:
        using PanelFixture::PanelFixture;

        bool writesALine() { return panel->getStatusLine().has_value(); }
    };

    /** The real panel over a simulated microphone that is not plugged in yet. */
    class PanelWithoutMicrophone : public StatusPanel
    {
    protected:
        PanelWithoutMicrophone() : StatusPanel (false) {}
    };

    /** The real panel over two simulated microphones, both plugged in. */
    class TwoPluggedPanel : public StatusPanel
    {
    protected:
        TwoPluggedPanel() : StatusPanel (true, 2) {}
    };
}

TEST_F (PanelWithoutMicrophone, SaysNoKestrolaIsConnectedWhileNoneIsAndNothingWhileOneIsShown)
{
    settle();
    ASSERT_TRUE (writesALine());
    EXPECT_EQ (panel->getStatusLine()->state, "NO KESTROLA CONNECTED");
    EXPECT_EQ (panel->getStatusLine()->remedy, "Plug the microphone in");
    EXPECT_EQ (panel->getDescription(), "NO KESTROLA CONNECTED\nPlug the microphone in") << "a screen reader reads what the picture says";

    sim().plug();
    waitForReadyPanel();
    EXPECT_FALSE (writesALine());
    EXPECT_EQ (panel->getDescription(), juce::String());

    sim().unplug();
    // The line comes back only after the panel has noticed the removal, and reading it through an
    // empty optional would be undefined.
    ASSERT_TRUE (waitUntil ([this] { return writesALine(); }));
    EXPECT_EQ (panel->getStatusLine()->state, "NO KESTROLA CONNECTED");
}

TEST_F (PanelWithoutMicrophone, EachStateTheBackendSeesOfAMicrophoneNotShownHasItsLine)
{
    struct Case { MicrophoneStatus status; std::optional<StatusLine> line; };
    const Case cases[] {
        { MicrophoneStatus::notConnected, StatusLine { "NO KESTROLA CONNECTED", "Plug the microphone in" } },
        { MicrophoneStatus::noAccess, StatusLine { utf8 ("KESTROLA FOUND \xe2\x80\x94 NO ACCESS TO ITS CONTROLS"),
                                                   "Install the package's udev rule, then plug it in again" } },
        { MicrophoneStatus::waitingForSoundCard, StatusLine { utf8 ("KESTROLA FOUND \xe2\x80\x94 WAITING FOR ITS SOUND CARD"), {} } },
        { MicrophoneStatus::controlsNotMatched, StatusLine { utf8 ("KESTROLA FOUND \xe2\x80\x94 ITS CONTROLS COULD NOT BE MATCHED"),
                                                             utf8 ("Help \xe2\x96\xb8 Troubleshooting") } },
        { MicrophoneStatus::ready, std::nullopt },
    };

    for (const auto& c : cases)
    {
        // Set before plugging in, so the status is already in place when the microphone goes and
        // the panel looks for a line.
        backend.reportedStatus = c.status;
        sim().plug();
        waitForReadyPanel();
        EXPECT_FALSE (writesALine()) << "a microphone shown needs no line, whatever the backend says of it";

        sim().unplug();
        // Waits for the knob to hide rather than for a line, because the ready case never gets one
        // and would time out.
        ASSERT_TRUE (waitUntil ([this] { return ! knob().isVisible(); }));
        settle();
        EXPECT_EQ (panel->getStatusLine(), c.line) << (c.line ? c.line->state : "no line");
    }
}

TEST_F (TwoPluggedPanel, TheBlankPanelSaysNoKestrolaIsConnectedOnlyOnceTheOtherHasGoneToo)
{
    waitForReadyPanel();
    ASSERT_TRUE (waitUntil ([] { return attachedMicrophones().size() == 2; }));
    // Confirms that microphone 0 is the shown one, since the unplugging below relies on it.
    ASSERT_EQ (inId(), SimulatedKestrola::objectOf (SimulatedKestrola::Side::input, 0));
    const StatusLine chosenAway { "THE CHOSEN KESTROLA IS NOT CONNECTED", utf8 ("Plug it in again, or choose another in Config \xe2\x96\xb8 Microphone") };

    // The shown one goes, the other stays: the panel stays blank, and says why.
    sim().unplug (0);
    ASSERT_TRUE (waitUntil ([this] { return ! knob().isVisible(); }));
    settle();
    EXPECT_EQ (panel->getStatusLine(), std::optional (chosenAway)) << "the other microphone is still plugged in";

    sim().unplug (1);
    // Waits for the text itself: a line is already there, so writesALine() alone would be true at
    // once. It comes first to guard the access that follows.
    ASSERT_TRUE (waitUntil ([this] { return writesALine() && panel->getStatusLine()->state == "NO KESTROLA CONNECTED"; }));

    // The other one back alone: it is shown, as a microphone swapped for another is.
    sim().plug (1);
    waitForReadyPanel();
    EXPECT_FALSE (writesALine());

    // And with the first one back as well, gone again: the first one is followed once more.
    sim().unplug (1);
    ASSERT_TRUE (waitUntil ([this] { return writesALine(); }));
    // Only the first is plugged in now; the panel must take it up although it showed the other one
    // last.
    sim().plug (0);
    waitForReadyPanel();
    EXPECT_FALSE (writesALine());
}
