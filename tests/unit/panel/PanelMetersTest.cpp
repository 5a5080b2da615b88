#include "unit/panel/PanelFixture.h"

#include "platform/PeakWake.h"

#include "layout/MeterLayout.h"

#include <atomic>

namespace
{
    using Side = SimulatedKestrola::Side;

    /** The simulator's meters behind a sound server that can go away and come back: while it
        is gone they measure nothing and say so, as meters whose server went do. */
    class MetersOfAServer final : public LevelMeters
    {
    public:
        explicit MetersOfAServer (LevelMeters& m) : inner (m) {}

        bool openMeters (AudioObjectID in, AudioObjectID out) override   { return ! gone && inner.openMeters (in, out); }
        void closeMeters() override                                     { inner.closeMeters(); }
        MeterPeaks takePeaks() override                                 { return gone ? MeterPeaks {} : inner.takePeaks(); }

        /** Meters that tell their owner at rest when they stop measuring, or meters that do not. */
        bool wakeOnSignal (float floor, std::function<void()> wake) override
        {
            if (! tells)
                return false;

            stopped.arm (floor, std::move (wake));
            return true;
        }

        void go()
        {
            gone = true;
            stopped.fire();
        }

        std::atomic<bool> gone { false };
        bool tells = false;

    private:
        LevelMeters& inner;
        PeakWake stopped;
    };

    /** The ready panel in a window of its own on the display. */
    class MetersPanel : public PanelFixture
    {
    protected:
        // Waits for the panel to be ready before showing it, so each test starts with a visible
        // window. Tests still wait for areMetersOpen() themselves.
        void SetUp() override
        {
            PanelFixture::SetUp();
            waitForReadyPanel();
            show();
        }

        void show()
        {
            panel->setVisible (true);
            // The visible flag alone is not enough: JUCE counts a component without a parent as
            // showing only once it has a native window.
            panel->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        }

        // Asks the simulator, not the panel, so that a test can check both ends agree about the
        // meters being open.
        bool meterOpen() { return sim().getSnapshot().meterOpen; }

        StereoLevelMeter& meter (const juce::String& name) { return child<StereoLevelMeter> (name); }

        /** The row of the meter's pixels that a level reaches. */
        static float rowAt (const StereoLevelMeter& m, float decibels)
        {
            const auto area = m.getDesignArea();
            // The row is in design units, so it is taken from the design area's top and scaled to
            // pixels. For instance, with an area starting at 100 and 200 high, shown 400 pixels
            // high, row 150 lands at (150 - 100) * 400 / 200 = 100.
            return (MeterLayout::rowForLevel (decibels) - (float) area.getY()) * (float) m.getHeight() / (float) area.getHeight();
        }

        bool litTo (const juce::String& name, float decibels)
        {
            auto& m = meter (name);
            // Both channels have to match, so this suits only signals with the same level left and
            // right.
            return std::abs (m.getLitTop (0) - rowAt (m, decibels)) < 0.01f && std::abs (m.getLitTop (1) - rowAt (m, decibels)) < 0.01f;
        }

        bool unlit (const juce::String& name)
        {
            auto& m = meter (name);
            // Nothing is lit when the lit part starts at the strip's bottom. The comparison is
            // exact: a bar with a fraction of a pixel left still counts as lit.
            return m.getLitTop (0) == m.getStripBounds (0).getBottom() && m.getLitTop (1) == m.getStripBounds (1).getBottom();
        }
    };
}

TEST_F (MetersPanel, RunOnlyWhileTheWindowIsShownWithTheMicrophoneAttached)
{
    ASSERT_TRUE (waitUntil ([&] { return panel->areMetersOpen(); }, 8000));
    EXPECT_TRUE (meterOpen());
    EXPECT_TRUE (panel->areMetersFollowingTheDisplay());
    EXPECT_TRUE (meter ("meterIn").isVisible());

    panel->setVisible (false);
    // Checked without waiting: hiding has to close the meters before setVisible returns, while
    // opening them again may take a while.
    EXPECT_FALSE (panel->areMetersOpen());
    EXPECT_FALSE (meterOpen());
    EXPECT_FALSE (panel->areMetersFollowingTheDisplay());

    panel->setVisible (true);
    ASSERT_TRUE (waitUntil ([&] { return panel->areMetersOpen(); }, 8000));
    EXPECT_TRUE (meterOpen());

    sim().unplug();
    ASSERT_TRUE (waitUntil ([&] { return ! panel->areMetersOpen(); }, 8000));
    EXPECT_FALSE (meterOpen());
    EXPECT_FALSE (panel->areMetersFollowingTheDisplay());

    sim().plug();
    ASSERT_TRUE (waitUntil ([&] { return panel->areMetersOpen(); }, 8000));
    EXPECT_TRUE (meterOpen());

    // The window goes: the window system tells it.
    panel->removeFromDesktop();
    EXPECT_TRUE (waitUntil ([&] { return ! panel->areMetersOpen(); }, 8000));
    EXPECT_FALSE (meterOpen());
}

TEST_F (MetersPanel, TheSignalsLevelLightsTheInputMetersAndSilenceLetsThemFallBack)
{
    ASSERT_TRUE (waitUntil ([&] { return panel->areMetersOpen(); }, 8000));
    sim().setSignal (Side::input, -6.0f, -6.0f);
    // The output is silenced explicitly, so that its dark meter shows the two sides are measured
    // apart.
    sim().setSignal (Side::output, -120.0f, -120.0f);

    ASSERT_TRUE (waitUntil ([&] { return litTo ("meterIn", -6.0f); }, 5000));
    EXPECT_FALSE (meter ("meterIn").getReading (0).clipped);
    ASSERT_TRUE (waitUntil ([&] { return unlit ("meterOut"); }, 5000));

    sim().setSignal (Side::input, -120.0f, -120.0f);
    EXPECT_TRUE (waitUntil ([&] { return unlit ("meterIn"); }, 8000));
}

TEST_F (MetersPanel, MetersAtRestLookLessOftenUntilASignalComes)
{
    const auto interval = [&] { return panel->getMeterIntervalMs(); };

    ASSERT_TRUE (waitUntil ([&] { return panel->areMetersOpen(); }, 8000));
    sim().setSignal (Side::input, -120.0f, -120.0f);
    sim().setSignal (Side::output, -120.0f, -120.0f);
    ASSERT_TRUE (waitUntil ([&] { return interval() == MainComponent::meterRestIntervalMs; }, 8000));

    // At rest they leave the display's pace, and the window, with nothing else to paint, rests;
    // the simulated meters say when a signal comes, so no timer looks at them meanwhile.
    EXPECT_TRUE (waitUntil ([&] { return ! panel->areMetersFollowingTheDisplay(); }, 5000));
    EXPECT_TRUE (waitUntil ([&] { return ! panel->getPeer()->isPacingFrames(); }, 5000));
    EXPECT_TRUE (panel->areMetersOpen());
    EXPECT_TRUE (panel->areMetersWaitingForSignal());
    EXPECT_FALSE (panel->isTimerRunning (MainComponent::MeterRestTimer));
    EXPECT_FALSE (panel->isTimerRunning (MainComponent::MeterOpenTimer));

    // A signal below the scale is no news.
    sim().setSignal (Side::input, -80.0f, -120.0f);
    EXPECT_TRUE (runPostedMessages());
    EXPECT_TRUE (panel->areMetersWaitingForSignal());
    EXPECT_FALSE (panel->areMetersFollowingTheDisplay());

    // A signal on one channel of one side is enough; the bar shows at the display's pace.
    sim().setSignal (Side::output, -120.0f, -30.0f);
    ASSERT_TRUE (waitUntil ([&] { return interval() == MainComponent::meterIntervalMs; }, 5000));
    EXPECT_TRUE (panel->areMetersFollowingTheDisplay());
    EXPECT_TRUE (panel->getPeer()->isPacingFrames());
    EXPECT_TRUE (waitUntil ([&] { return ! meter ("meterOut").isAtRest(); }, 5000));

    // Back to silence: the bar falls and the hold mark drops off the scale before the meters rest.
    sim().setSignal (Side::output, -120.0f, -120.0f);
    ASSERT_TRUE (waitUntil ([&] { return interval() == MainComponent::meterRestIntervalMs; }, 10000));
    EXPECT_TRUE (waitUntil ([&] { return ! panel->areMetersFollowingTheDisplay(); }, 5000));
    EXPECT_TRUE (unlit ("meterOut"));
    EXPECT_EQ (meter ("meterOut").getReading (1).holdDb <= MeterLayout::floorDb, true);
    EXPECT_TRUE (panel->areMetersWaitingForSignal());
}

TEST_F (MetersPanel, MetersWhoseServerWentAreTakenDownAndComeBackWithIt)
{
    MetersOfAServer server (sim().levelMeters());
    backend.metersInstead = &server;

    // Moving meters are looked at on the display's pace; meters at rest on a timer of their own,
    // or, where they can tell, when they say they stopped: either way the panel finds the server gone.
    struct Case { const char* what; float inputDb; bool tells; };

    for (const auto& c : { Case { "moving", -6.0f, false }, Case { "at rest, looked at", -120.0f, false }, Case { "at rest, told", -120.0f, true } })
    {
        server.tells = c.tells;
        sim().setSignal (Side::input, c.inputDb, c.inputDb);
        sim().setSignal (Side::output, -120.0f, -120.0f);
        ASSERT_TRUE (waitUntil ([&] { return panel->areMetersOpen() && meter ("meterIn").isVisible(); }, 8000)) << c.what;

        if (c.inputDb < -100.0f)
            ASSERT_TRUE (waitUntil ([&] { return ! panel->areMetersFollowingTheDisplay(); }, 8000)) << c.what;
        else
            ASSERT_TRUE (waitUntil ([&] { return litTo ("meterIn", c.inputDb); }, 5000)) << c.what;

        EXPECT_EQ (panel->areMetersWaitingForSignal(), c.tells) << c.what;
        server.go();
        EXPECT_TRUE (waitUntil ([&] { return ! panel->areMetersOpen() && ! meter ("meterIn").isVisible(); }, 5000)) << c.what << ": the meters stayed";

        server.gone = false;
        EXPECT_TRUE (waitUntil ([&] { return panel->areMetersOpen() && meter ("meterIn").isVisible(); }, 5000)) << c.what << ": the meters never came back";
    }

    backend.metersInstead = nullptr;
}

TEST_F (MetersPanel, AFullScaleSignalLightsTheClipMarks)
{
    ASSERT_TRUE (waitUntil ([&] { return panel->areMetersOpen(); }, 8000));
    // Only the left channel reaches full scale, so the right one shows that clipping is marked per
    // channel.
    sim().setSignal (Side::input, 0.0f, -20.0f);

    ASSERT_TRUE (waitUntil ([&] { return meter ("meterIn").getReading (0).clipped; }, 5000));
    EXPECT_FALSE (meter ("meterIn").getReading (1).clipped);
    EXPECT_NEAR (meter ("meterIn").getLitTop (0), rowAt (meter ("meterIn"), 0.0f), 0.01f);
}

TEST_F (MetersPanel, TheThumbsStayOnTopOfTheMeters)
{
    // JUCE keeps children in drawing order, back to front, so a lower index lies underneath.
    const auto& children = panel->getChildren();
    const auto indexOf = [&] (const juce::String& name)
    {
        for (int i = 0; i < children.size(); ++i)
            if (children[i]->getName() == name)
                return i;

        return -1;
    };

    EXPECT_LT (indexOf ("meterIn"), indexOf ("sliderGroupIn"));
    EXPECT_LT (indexOf ("meterOut"), indexOf ("sliderGroupOut"));
    // Where the meter lights the track, the fader takes the pointer.
    auto& m = meter ("meterIn");
    // Strip bounds are relative to the meter and getComponentAt expects panel coordinates, hence
    // the added position: a centre of (5, 100) in a meter at (40, 130) becomes (45, 230).
    const auto onTrack = m.getStripBounds (0).getCentre().roundToInt() + m.getPosition();
    auto* hit = panel->getComponentAt (onTrack);
    // getComponentAt returns the deepest component under the point, which may be a child of the
    // group.
    EXPECT_TRUE (hit == &inputGroup() || inputGroup().isParentOf (hit));
}

TEST_F (MetersPanel, TheFaderGroupsSampleThePointerOnlyWhileItIsOverTheWindow)
{
    ASSERT_TRUE (waitUntil ([&] { return panel->areMetersOpen(); }, 8000));

    for (const bool inside : { true, false, true, false })
    {
        panel->pointerInWindowChanged (inside);
        EXPECT_EQ (panel->arePointerSamplesTaken(), inside);
        EXPECT_EQ (inputGroup().isTimerRunning(), inside);
        EXPECT_EQ (outputGroup().isTimerRunning(), inside);
    }
}
