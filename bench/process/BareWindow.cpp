/*  The yardstick of the whole-process benchmark: the smallest JUCE application with a window of
    the panel's default size, built with the same framework and settings as the panel, that paints
    its content once in one colour.

    With --with-required-parts it also does what the panel must do whatever it draws, so that the
    bench can tell that cost from the rest: at construction, a hidden About dialog made by
    DialogWindow::LaunchOptions::create(), taken off the desktop and then given the native title
    bar, as the panel makes its own; and two fader groups' 200 ms timers that look where the
    pointer is.
*/

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    /** A fader group's hover sampling: where the pointer is, every 200 ms. */
    class PointerSampling : private juce::Timer
    {
    public:
        PointerSampling()                           { startTimer (200); }
        ~PointerSampling() override                 { stopTimer(); }

        juce::Point<int> lastSeen;

    private:
        void timerCallback() override
        {
            if (! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
                lastSeen = juce::Desktop::getMousePosition();
        }
    };

    class RequiredParts
    {
    public:
        RequiredParts()
        {
            aboutContent.setSize (528, 212);
            juce::DialogWindow::LaunchOptions options;
            options.dialogTitle = "About";
            options.content.setNonOwned (&aboutContent);
            options.escapeKeyTriggersCloseButton = true;
            options.useNativeTitleBar = false;
            options.resizable = false;
            aboutDialog.reset (options.create());
            aboutDialog->removeFromDesktop();
            aboutDialog->setUsingNativeTitleBar (true);
        }

    private:
        juce::Component aboutContent;
        std::unique_ptr<juce::DialogWindow> aboutDialog;
        PointerSampling inputGroup, outputGroup;
    };

    class Content : public juce::Component
    {
    public:
        explicit Content (bool withRequiredParts)
        {
            if (withRequiredParts)
                requiredParts = std::make_unique<RequiredParts>();

            setSize (370, 397 + 24);
        }

        void paint (juce::Graphics& g) override     { g.fillAll (juce::Colours::darkgrey); }

    private:
        std::unique_ptr<RequiredParts> requiredParts;
    };

    class BareWindowApplication : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override    { return "Bare window"; }
        const juce::String getApplicationVersion() override { return "1.0"; }

        void initialise (const juce::String& arguments) override
        {
            const auto withRequiredParts = arguments.contains ("--with-required-parts");
            window = std::make_unique<juce::DocumentWindow> ("Bare window", juce::Colours::lightgrey,
                                                             juce::DocumentWindow::allButtons, false);
            window->setUsingNativeTitleBar (true);
            window->setContentOwned (new Content (withRequiredParts), true);
            window->centreWithSize (window->getWidth(), window->getHeight());
            window->addToDesktop();
            window->setVisible (true);
        }

        void shutdown() override                    { window.reset(); }
        void systemRequestedQuit() override         { quit(); }

    private:
        std::unique_ptr<juce::DocumentWindow> window;
    };
}

START_JUCE_APPLICATION (BareWindowApplication)
