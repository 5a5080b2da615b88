// The framework's Linux windows as patched for the panel (cmake/juce): a window paces its frames
// only while something is to be painted or listens for the display's pace, rests otherwise, and
// a repaint asked for while it rests still reaches the screen. Real windows on the test display.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "unit/TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace
{
    /** A window of one colour. */
    class Swatch : public juce::Component
    {
    public:
        Swatch()
        {
            setOpaque (true);
            setSize (120, 80);
        }

        void paint (juce::Graphics& g) override     { g.fillAll (colour); }

        juce::Colour colour { 0xff2060a0 };
        int paints = 0;

    private:
        void paintOverChildren (juce::Graphics&) override   { ++paints; }
    };

    /** Waits until the display has handled every request the framework made, and lets the
        framework handle every event the display sent meanwhile (an exposure after the map,
        a paint's completion). The wait reads those events into Xlib's queue, where the
        framework, which looks only when its connection has something to read, would leave
        them until the display sent something else: a paint would then come at a moment of
        the display's choosing. Call on the message thread. */
    void settleDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

        if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
            return;

        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            XSync (windowSystem->getDisplay(), False);
        }

        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (windowSystem->getDisplay()));
    }

    /** What the display shows of a window, read on a connection of the test's own. */
    class Screen
    {
    public:
        Screen() : display (XOpenDisplay (nullptr)) {}

        ~Screen()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        bool isOpen() const noexcept     { return display != nullptr; }

        /** The window's pixel at (x, y) as 0xRRGGBB, or -1 while the display cannot show it. */
        long pixel (juce::ComponentPeer& peer, int x, int y) const
        {
            // The framework's drawing requests reach the display before the test's question.
            settleDisplay();

            const auto window = (Window) (juce::pointer_sized_uint) peer.getNativeHandle();
            XWindowAttributes attributes {};

            if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
                return -1;

            auto* image = XGetImage (display, window, x, y, 1, 1, AllPlanes, ZPixmap);

            if (image == nullptr)
                return -1;

            const auto value = (long) (XGetPixel (image, 0, 0) & 0xffffff);
            XDestroyImage (image);
            return value;
        }

    private:
        Display* display;
    };

    long rgbOf (juce::Colour colour)
    {
        return (long) (colour.getARGB() & 0xffffff);
    }

    class PacedFrames : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (screen.isOpen()) << "no display";
            // Tests run side by side on one display without a window manager, and a window
            // of another's on top would hide the pixels read here: the corner away from where
            // the others put theirs (the top left, the centre).
            swatch.setVisible (true);
            if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
                swatch.setTopLeftPosition (display->totalArea.getBottomRight() - juce::Point<int> (swatch.getWidth() + 10, swatch.getHeight() + 10));

            swatch.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            peer = swatch.getPeer();
            ASSERT_NE (peer, nullptr);
            ASSERT_TRUE (waitUntil ([this] { return shows (swatch.colour); }, 8000)) << "the window never showed its colour";
        }

        void TearDown() override
        {
            swatch.removeFromDesktop();
        }

        bool shows (juce::Colour colour)
        {
            return screen.pixel (*peer, swatch.getWidth() / 2, swatch.getHeight() / 2) == rgbOf (colour);
        }

        bool resting()
        {
            return ! peer->isPacingFrames();
        }

        Screen screen;
        Swatch swatch;
        juce::ComponentPeer* peer = nullptr;
    };
}

TEST_F (PacedFrames, AWindowWithNothingToPaintRests)
{
    // Everything the display had to say about the new window is heard first: an exposure still
    // on its way is a reason to paint.
    settleDisplay();
    EXPECT_TRUE (waitUntil ([this] { return resting(); }, 5000));

    // Resting, it paints nothing more.
    const auto paints = swatch.paints;
    settleDisplay();
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (swatch.paints, paints);
    EXPECT_TRUE (resting());
}

TEST_F (PacedFrames, ARepaintAskedForWhileRestingReachesTheScreen)
{
    const juce::Colour colours[] { juce::Colour (0xffc04020), juce::Colour (0xff30a050), juce::Colour (0xff2060a0) };

    // Each time from rest: the window went quiet after the previous paint.
    for (const auto colour : colours)
    {
        ASSERT_TRUE (waitUntil ([this] { return resting(); }, 5000));
        const auto paints = swatch.paints;

        swatch.colour = colour;
        swatch.repaint();
        EXPECT_TRUE (peer->isPacingFrames()) << "a repaint starts the pace at once";

        EXPECT_TRUE (waitUntil ([&] { return shows (colour); }, 5000)) << "the colour never reached the screen";
        EXPECT_GT (swatch.paints, paints);
        EXPECT_TRUE (waitUntil ([this] { return resting(); }, 5000)) << "the window did not rest again";
    }
}

TEST_F (PacedFrames, APartOfTheWindowRepaintedWhileRestingReachesTheScreen)
{
    ASSERT_TRUE (waitUntil ([this] { return resting(); }, 5000));

    swatch.colour = juce::Colour (0xffe0c030);
    swatch.repaint (0, 0, 10, 10);
    EXPECT_TRUE (peer->isPacingFrames());

    EXPECT_TRUE (waitUntil ([this] { return screen.pixel (*peer, 5, 5) == rgbOf (swatch.colour); }, 5000));
    EXPECT_TRUE (waitUntil ([this] { return resting(); }, 5000));
}

TEST_F (PacedFrames, ARepaintOutsideTheWindowLeavesItResting)
{
    ASSERT_TRUE (waitUntil ([this] { return resting(); }, 5000));

    peer->repaint ({ swatch.getWidth() + 10, 0, 20, 20 });
    EXPECT_TRUE (resting());
}

TEST_F (PacedFrames, ADisplayListenerKeepsThePaceUntilItGoes)
{
    ASSERT_TRUE (waitUntil ([this] { return resting(); }, 5000));
    int calls = 0;
    auto attachment = std::make_unique<juce::VBlankAttachment> (&swatch, [&calls] { ++calls; });
    EXPECT_TRUE (peer->isPacingFrames()) << "a new listener starts the pace at once";

    // Frame after frame with nothing to paint, the listener is called and the pace goes on.
    ASSERT_TRUE (waitUntil ([&] { return calls >= 10; }, 5000));
    EXPECT_TRUE (peer->isPacingFrames());

    // A paint meanwhile comes at the listener's pace.
    swatch.colour = juce::Colour (0xff803090);
    swatch.repaint();
    EXPECT_TRUE (waitUntil ([this] { return shows (swatch.colour); }, 5000));
    EXPECT_TRUE (peer->isPacingFrames());

    attachment.reset();
    EXPECT_TRUE (waitUntil ([this] { return resting(); }, 5000));
    const auto callsAtRest = calls;
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (calls, callsAtRest);
}
