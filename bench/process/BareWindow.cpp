/*  The yardstick of the whole-process benchmark: the smallest JUCE application with a window of
    the panel's default size, built with the same framework and settings as the panel, that paints
    its content once in one colour.
*/

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    class Content : public juce::Component
    {
    public:
        Content()                                   { setSize (370, 397 + 24); }
        void paint (juce::Graphics& g) override     { g.fillAll (juce::Colours::darkgrey); }
    };

    class BareWindowApplication : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override    { return "Bare window"; }
        const juce::String getApplicationVersion() override { return "1.0"; }

        void initialise (const juce::String&) override
        {
            window = std::make_unique<juce::DocumentWindow> ("Bare window", juce::Colours::lightgrey,
                                                             juce::DocumentWindow::allButtons, false);
            window->setUsingNativeTitleBar (true);
            window->setContentOwned (new Content(), true);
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
