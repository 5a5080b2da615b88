#pragma once

#include "controls/AboutWindow.h"
#include "controls/KeyboardImageButton.h"
#include "controls/KeyboardSlider.h"
#include "controls/LabelLookAndFeel.h"
#include "controls/PanelBackground.h"
#include "controls/PopupMenuLookAndFeel.h"
#include "controls/RotarySliderLookAndFeel.h"
#include "controls/SliderLookAndFeel.h"
#include "controls/SliderStereoGroup.h"
#include "controls/StereoLevelMeter.h"
#include "controls/TroubleshootingWindow.h"
#include "device/DeviceEvents.h"
#include "device/MicrophoneChanges.h"
#include "device/Microphones.h"
#include "layout/PanelLayout.h"
#include "panel/AudioSettingsLauncher.h"
#include "panel/DeviceEventGate.h"
#include "panel/StatusLine.h"
#include "panel/WindowOnScreenWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_data_structures/juce_data_structures.h>

/** The whole visible panel: one picture scaled to the window with the live controls over it.

    Split by concern: MainComponent.cpp holds the frame (construction, layout, painting, the
    switching of the controls as the device comes and goes with the status line written while
    none is shown, teardown); MainComponentHandlers.cpp
    the reactions to the user's controls and to device events; MainComponentRefresh.cpp the
    read-back of the device; MainComponentMenus.cpp the menu bar and its commands;
    MainComponentKeyboard.cpp the keyboard's way through the controls and their accessible names;
    MainComponentMeters.cpp the level meters and when they run; MainComponentMicrophones.cpp the
    choice, names and title of the microphone shown when several are attached;
    MainComponentRequests.cpp the changes asked for from the command line.
*/
class MainComponent : public juce::Component,
                      public juce::Button::Listener,
                      public juce::MenuBarModel,
                      public juce::ChangeBroadcaster,
                      private juce::ActionListener,
                      public juce::MultiTimer,
                      public juce::Slider::Listener
{
public:
    MainComponent();
    ~MainComponent() override;

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;

    /** Runs once, after the panel has painted for the first time. */
    std::function<void()> afterFirstPaint;
    void resized() override;

    /** The first Tab, while the panel itself holds the focus, enters its controls: Tab at the
        first, Shift+Tab at the last. Between the controls the framework moves the focus.
    */
    bool keyPressed (const juce::KeyPress&) override;

    /** Ends the program as File ▸ Close and the window's close button do, so that the window's
        place is stored. */
    static void closeWindow();

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void timerCallback (int timerID) override;

    juce::StringArray getMenuBarNames() override;
    /** The names of the menus in the menu bar, in order. */
    static juce::StringArray menuBarNames();
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuBarActivated (bool) override {}
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    /** Shows and enables the live controls when the device is ready; hides and clears them when not. */
    void enabledButtons (bool enable);

    /** Puts the device and the panel back to the factory settings. */
    void setFactoryDefaults();

    /** The reset asked for on the command line: at once when the device is ready, else as soon as
        it becomes ready (at start the device is found only once the message loop runs). */
    void setFactoryDefaultsWhenReady();

    /** Height of the in-window menu bar above the picture. */
    int getMenuBarHeight() const noexcept { return menuBarHeight; }

    /** The menu bar's height in every panel, known before one is made: the menus' look's. */
    static int standardMenuBarHeight();

    /** Where a panel of this size draws its picture, below the menu bar, in its coordinates. */
    static juce::Rectangle<int> pictureAreaFor (int width, int height);

    /** The device-event sink. owner is the panel; data is not used. Takes the message-manager
        lock, so it may be called from any thread; events for a panel that has gone are dropped. */
    static void OnApiCallback (void* owner, void* data, VELT_CallbackEvent event);

    /** Shows a knob value (0 to 5632) as "OFF" or a whole percentage, and colours the knob. */
    void setMonitoringLabel (double value);

    /** Rewrites the four dB readouts from the faders, while both fader groups are enabled. */
    void setLevelLabels();

    /** Starts the first available of the given sound-settings programs and writes the outcome,
        "Call Audio MIDI Setup: OK" or "... not OK", as one line on standard error. */
    bool openSystemAudioSettings (const AudioSettingsLauncher::Candidates& programs);

    /** Shows the About dialog 50 pixels below the panel's top-left corner until it is closed. */
    void showAboutDialog();

    /** Shows the troubleshooting window, with the report written anew, beside the panel; it
        stays open while the panel is used, and opening it again brings it to the front. */
    void showTroubleshooting();

    /** Puts the troubleshooting window, made and not yet shown, beside the panel's window. */
    void placeTroubleshootingBesidePanel();

    /** The troubleshooting window once it was first opened, else null. */
    juce::DialogWindow* getTroubleshootingDialog() const noexcept   { return troubleshootingDialog.get(); }

    /** Between the panel's frame and the troubleshooting window's, and the narrowest that window
        is made where the screen has less room beside the panel than its usual width. */
    static constexpr int troubleshootingGap = 8;
    static constexpr int troubleshootingMinimumWidth = 360;

    /** The line the panel writes over its picture while it shows no microphone; none while it
        shows one. */
    const std::optional<StatusLine>& getStatusLine() const noexcept { return statusLine; }

    /** True while a user edit holds the read-back of the device off. */
    bool isHoldingReadBack() const noexcept { return suppressRefresh; }

    /** The panel's two one-shot timers, and the one of the level meters while they rest. */
    static constexpr int EditHoldTimer = 4096;
    static constexpr int RefreshTimer = 4100;
    static constexpr int MeterRestTimer = 4101;

    /** While the meters are wanted, how often the panel asks whether they measure: meters whose
        sound server went are hidden, and shown again once one is back. */
    static constexpr int MeterOpenTimer = 4104;
    static constexpr int meterOpenRetryMs = 500;

    /** The level meters look for new peaks only while they are open: on the display's refresh,
        at most every meterIntervalMs, while they show a signal (following the display takes no
        timer of the panel's own); every meterRestIntervalMs, on a timer, while both rest at
        silence, so that the display's pace can stop. */
    static constexpr int meterIntervalMs = 33;
    static constexpr int meterRestIntervalMs = 100;

    /** True while the meters follow the display's refresh: they are open and not at rest. */
    bool areMetersFollowingTheDisplay() const noexcept { return meterPace != nullptr; }

    /** True while meters at rest wait to be told of a signal, with nothing of theirs running. */
    bool areMetersWaitingForSignal() const noexcept { return waitingForSignal; }

    /** How long the meters wait between two looks at the peaks, now. */
    int getMeterIntervalMs() const noexcept { return meterInterval; }

    /** True while the level meters measure: the device is ready, the window is on screen and the
        meters could be opened (a sound server measures). */
    bool areMetersOpen() const noexcept { return metersOpen; }

    /** The Config menu's "Microphone" submenu: every attached microphone by name, the shown one
        ticked, then "Rename…". Only there while two or more are attached. */
    juce::PopupMenu microphoneMenu();
    static bool showsMicrophoneMenu();

    /** Shows the attached microphone at this place of the menu, as if it were just plugged in,
        and keeps the choice for the next start. */
    void chooseMicrophoneFromMenu (int index);

    /** Gives the shown microphone a name (an empty one gives it back its own), kept in the settings. */
    void renameShownMicrophone (const juce::String& name);

    /** A microphone's name: the user's, else "Kestrola" and the last digits of its serial number. */
    juce::String microphoneName (const AttachedMicrophone& microphone);

    /** True while the panel shows a microphone with its controls live. */
    bool isShowingMicrophone() const noexcept   { return deviceReady; }

    /** Makes changes asked for from outside the window (the command line) through the handlers
        of the controls they belong to, as if the user had made them here. False when the
        monitoring level or the rate did not reach the device. */
    ChangesNotTaken applyRequestedChanges (const MicrophoneChanges& changes);

    /** The monitoring knob's level (0 for off) while a microphone is shown. */
    std::optional<int> monitoringLevelShown() const;

    static constexpr int renameMicrophoneMenuId = 8703;
    static constexpr int firstMicrophoneMenuId = 8704;
    static constexpr int maxMicrophonesInMenu = 64;

private:
    // First member: created before and destroyed after the readouts that use it.
    VELTdBLabelLookAndFeel dBLabelLookAndFeel;

public:
    juce::ApplicationProperties appProperties;

private:
    void actionListenerCallback (const juce::String& message) override;

    void setUpKeyboardAndAccessibility();

    void updateMeters();
    void showMetersWhileMeasuring();
    void showMeterPeaks();
    void lookAtRestingMeters();
    void restMeters();
    void metersWoken();
    void followDisplayWithMeters (bool follow);
    void watchWindowOnScreen();
    void samplePointerWhileOnScreen (bool onScreen);
    void samplePointerWhereItCounts();

public:
    /** The pointer came over the window (the panel or any of its controls), or left it. */
    void pointerInWindowChanged (bool inside);

    /** Whether the fader groups sample the pointer now: while the window is on screen and the
        pointer over it. */
    bool arePointerSamplesTaken() const   { return windowOnScreen && pointerInWindow; }

private:
    void paintFirstFrameIfOnScreen();

    void askForMicrophoneName();
    /** The window's title, with the shown microphone's name while two or more are attached. */
    void updateWindowTitle();

    void refreshFromDevice();
    void writeAllVolumes();
    /** Asks for the microphone's status again and, when its line changed, paints it. */
    void showMicrophoneStatus();
    static DeviceEventGate& deviceEventGate();

    KeyboardImageButton rate44Button { "44" };
    KeyboardImageButton rate48Button { "48" };
    KeyboardImageButton muteInButton { "MuteIn" };
    KeyboardImageButton muteOutButton { "MuteOut" };
    // Under the fader groups, so that the thumbs stay on top.
    std::unique_ptr<StereoLevelMeter> inputMeter = std::make_unique<StereoLevelMeter> (PanelLayout::inputGroupX);
    std::unique_ptr<StereoLevelMeter> outputMeter = std::make_unique<StereoLevelMeter> (PanelLayout::outputGroupX);
    std::unique_ptr<SliderStereoGroup> inputGroup = std::make_unique<SliderStereoGroup> ("sliderGroupIn");
    std::unique_ptr<SliderStereoGroup> outputGroup = std::make_unique<SliderStereoGroup> ("sliderGroupOut");
    std::unique_ptr<KeyboardSlider> monitorKnob = std::make_unique<KeyboardSlider> ("VolMon");
    juce::Label monitorLabel;
    juce::Label inLeftLabel;
    juce::Label inRightLabel;
    juce::Label outLeftLabel;
    juce::Label outRightLabel;
    std::unique_ptr<juce::MenuBarComponent> menuBar = std::make_unique<juce::MenuBarComponent> (this);
    std::unique_ptr<PopupMenuLookandFeel> menuLookAndFeel = std::make_unique<PopupMenuLookandFeel>();
    std::unique_ptr<juce::DialogWindow> aboutDialog;
    std::unique_ptr<AboutWindow> aboutWindow;
    // Made when first opened: a panel whose user never needs it pays nothing for it.
    std::unique_ptr<juce::DialogWindow> troubleshootingDialog;
    std::unique_ptr<TroubleshootingWindow> troubleshootingWindow;

    int menuBarHeight = 0;
    VeltSliderLookAndFeel faderLookAndFeel;
    VeltRotarySliderLookAndFeel knobLookAndFeel;
    PanelBackground background;
    /** Where the picture shows, below the menu bar: the panel's bounds at its last size with pixels. */
    juce::Rectangle<int> pictureArea;
    std::unique_ptr<WindowOnScreenWatcher> onScreenWatcher;
    bool deviceReady = false;
    std::optional<StatusLine> statusLine;
    bool metersWanted = false;
    bool metersOpen = false;
    bool waitingForSignal = false;
    bool windowOnScreen = false;
    bool pointerInWindow = false;
    /** Tells pointerInWindowChanged of the pointer's coming and going over the panel and its
        controls, from where the pointer is once the event is handled: the framework also says
        "enter" for a window made while the pointer is elsewhere. */
    struct PointerWatcher final : juce::MouseListener
    {
        explicit PointerWatcher (MainComponent& p) : panel (&p) {}
        void mouseEnter (const juce::MouseEvent&) override   { tell(); }
        void mouseExit (const juce::MouseEvent&) override    { tell(); }
        void tell();
        juce::Component::SafePointer<MainComponent> panel;
    };
    PointerWatcher pointerWatcher { *this };
    bool firstFramePainted = false;
    std::unique_ptr<juce::VBlankAttachment> meterPace;
    int meterInterval = meterIntervalMs;
    juce::uint32 lastMeterLook = 0;
    bool suppressRefresh = false;
    bool factoryResetPending = false;
    /** Play-through as the panel last knew it: read back from the device, or written by the knob. */
    bool lastPlayThru = false;
    /** The window's title as the application gave it. */
    juce::String windowTitle;
    double originalWidth = 0.0;
    double originalHeight = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
