#pragma once

#include "app/BorderBoundsConstrainer.h"
#include "app/InstanceChannel.h"
#include "platform/PlatformSelection.h"

#include <BuildConstants.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <thread>

/** The application: its one main window, the stored window position and the second-start hand-off. */
class KestrolaApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Kestrola"; }
    const juce::String getApplicationVersion() override { return BuildConstants::applicationVersion; }
    /** One instance per user is kept by InstanceChannel before the framework starts. The
        framework's own guard is a lock shared by every user of the machine and cannot pass the
        command line on, so it is not used. */
    bool moreThanOneInstanceAllowed() override { return true; }

    /** The exit status of a start that found no display to open its window on. */
    static constexpr int noDisplayStatus = 1;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** The main window: native title bar, the panel as its content, the picture's bounds rule. */
    class MainWindow : public juce::DocumentWindow,
                       private juce::Timer
    {
    public:
        explicit MainWindow (const juce::String& name);
        ~MainWindow() override;

        void closeButtonPressed() override;

        /** Stores the window's place for the next start, unless forgetStoredPlace() came first
            and the window has not been moved or resized since. */
        void storePlace();

        /** Empties the stored place while the window stays where it is, so that the next start
            opens at the default size and place; a later move or resize is stored as usual. */
        void forgetStoredPlace();

        /** Stores the place the window had when it was last moved or resized, and saves the
            settings at once: for when the display is gone and the window can be asked nothing. */
        void storeRememberedPlace();

        void moved() override;
        void resized() override;

        /** Gives the window its bounds rule once the window manager has taken it on. Until
            then it has none: for a window with a rule, the framework rewrites the size hints
            without the window's place each time it hears of a move, and its own first move is
            heard while the window manager may not yet have read the hints. A manager that
            reads them then finds no place of the program's own and places the window by its
            own rule (openbox centres it). */
        void attachBoundsRuleOnceManaged();

        std::unique_ptr<BorderBoundsConstrainer> constrainer;

    private:
        void timerCallback() override;

        /** Checks left before the rule is attached anyway, where no window manager answers. */
        int managedChecksLeft = 0;

        /** Where the window was put before it was shown: its frame's top-left corner. */
        juce::Rectangle<int> chosenBounds;

        /** The window's state when its stored place was forgotten; none while it was not. */
        std::optional<juce::String> stateWhenPlaceForgotten;

        /** The window's state as of its last move or resize. */
        juce::String rememberedState;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<PlatformSession> platformSession;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<InstanceChannel> instanceChannel;
    std::jthread firstPicture;
};
