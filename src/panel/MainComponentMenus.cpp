/*
 * Builds the panel's menu bar and carries out what is picked from it, from the window's own
 * settings to a reset of the audio device. The ids given out while a menu is built come back to a
 * single dispatcher, which hands each on to a dialog, a button or the device. Ticks are read from
 * the window, the buttons and the device state as a menu is built, so no second copy of them is
 * kept here. The Troubleshooting window is created at its first opening and reused, while the
 * factory reset writes to the device first and brings the controls into line afterwards.
 */
#include "panel/MainComponent.h"

#include "device/DeviceControls.h"
#include "device/SampleRate.h"
#include "device/TroubleshootingReport.h"
#include "panel/AudioSettingsLauncher.h"
#include "panel/KeptAbove.h"
#include "panel/OwnedDialog.h"

#include <cstdio>

namespace MenuIds
{
    // Ids must differ across all the menus, the microphone entries included, because the
    // dispatcher looks at the id alone. Zero is not usable: JUCE reports it for a menu dismissed
    // without a choice.
    static constexpr int alwaysOnTop = 8192;
    static constexpr int audioSettings = 8193;
    static constexpr int close = 8194;
    static constexpr int factoryDefaults = 8195;
    static constexpr int about = 8197;
    static constexpr int troubleshooting = 8198;
    static constexpr int rate44100 = 8448;
    static constexpr int rate48000 = 8449;
}

juce::StringArray MainComponent::getMenuBarNames()
{
    return menuBarNames();
}

// The order is a contract: getMenuForIndex goes by position, and F10 opens position 0. The
// initials serve as Alt keys, where the first match wins, so two names with the same initial would
// leave the later one unreachable by Alt.
juce::StringArray MainComponent::menuBarNames()
{
    return { "File", "Config", "Help" };
}

juce::PopupMenu MainComponent::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;

    if (topLevelMenuIndex == 0)
    {
        const auto* window = getParentComponent();
        menu.addItem (MenuIds::alwaysOnTop, "Always on top", true, window != nullptr && KeptAbove::isSet (*window));
        menu.addSeparator();
        menu.addItem (MenuIds::audioSettings, "Sound Settings");
        menu.addSeparator();
        juce::PopupMenu::Item close ("Close");
        close.itemID = MenuIds::close;
        // This text is display only; the key itself is handled in keyPressed.
        close.shortcutKeyDescription = "Ctrl+W";
        menu.addItem (close);
    }
    else if (topLevelMenuIndex == 1)
    {
        menu.addItem (MenuIds::factoryDefaults, "Factory Defaults");
        menu.addSeparator();

        juce::PopupMenu rates;
        rates.addItem (MenuIds::rate44100, "44100  Hz", true, rate44Button.getToggleState());
        rates.addItem (MenuIds::rate48000, "48000  Hz", true, rate48Button.getToggleState());
        menu.addSubMenu ("Sample rate", rates);

        if (showsMicrophoneMenu())
            menu.addSubMenu ("Microphone", microphoneMenu());
    }
    else if (topLevelMenuIndex == 2)
    {
        menu.addItem (MenuIds::about, "About");
        menu.addItem (MenuIds::troubleshooting, juce::String::fromUTF8 ("Troubleshooting\xe2\x80\xa6"));
    }

    return menu;
}

void MainComponent::menuItemSelected (int menuItemID, int)
{
    switch (menuItemID)
    {
        case MenuIds::alwaysOnTop:
            if (auto* window = getParentComponent())
                KeptAbove::set (*window, ! KeptAbove::isSet (*window));
            break;

        case MenuIds::audioSettings:
            openSystemAudioSettings (AudioSettingsLauncher::desktopSoundSettings());
            break;

        case MenuIds::close:
            closeWindow();
            break;

        case MenuIds::factoryDefaults:
            setFactoryDefaults();
            break;

        case MenuIds::about:
            showAboutDialog();
            break;

        case MenuIds::troubleshooting:
            showTroubleshooting();
            break;

        case MenuIds::rate44100:
            // Goes through the button, so menu and button share one path. JUCE posts the click as
            // a message, so it is handled after this method has returned.
            rate44Button.triggerClick();
            break;

        case MenuIds::rate48000:
            rate48Button.triggerClick();
            break;

        case renameMicrophoneMenuId:
            askForMicrophoneName();
            break;

        default:
            // Microphone entries are numbered from firstMicrophoneMenuId, so that id plus 2 gives
            // index 2. The index is checked again against the microphones attached at that moment,
            // as one may have gone while the menu was open.
            if (menuItemID >= firstMicrophoneMenuId && menuItemID < firstMicrophoneMenuId + maxMicrophonesInMenu)
                chooseMicrophoneFromMenu (menuItemID - firstMicrophoneMenuId);

            break;
    }

    menuItemsChanged();
}

void MainComponent::closeWindow()
{
    // The same stop as the window's close button: the application stores the window's place.
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

bool MainComponent::openSystemAudioSettings (const AudioSettingsLauncher::Candidates& programs)
{
    const bool started = AudioSettingsLauncher::startFirstAvailable (programs);
    std::fprintf (stderr, "Call Audio MIDI Setup: %s\n", started ? "OK" : "not OK");
    std::fflush (stderr);
    return started;
}

void MainComponent::showAboutDialog()
{
    // The desktop window is made once; later openings find it there, since closing merely hides
    // it.
    if (! aboutDialog->isOnDesktop())
    {
        aboutDialog->addToDesktop();
        markAsDialogOf (*aboutDialog, *getTopLevelComponent());
    }

    const auto corner = localPointToGlobal (juce::Point<int>());
    aboutDialog->setBounds (corner.x, corner.y + 50, aboutDialog->getWidth(), aboutDialog->getHeight());
    aboutDialog->setResizable (false, false);
    // Blocks here until the dialog is dismissed, while messages are still dispatched.
    aboutDialog->runModalLoop();
    aboutDialog->setVisible (false);
}

void MainComponent::showTroubleshooting()
{
    if (troubleshootingDialog == nullptr)
    {
        troubleshootingWindow = std::make_unique<TroubleshootingWindow>();
        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = "Kestrola Troubleshooting";
        options.dialogBackgroundColour = troubleshootingWindow->findColour (juce::ResizableWindow::backgroundColourId);
        // The member keeps ownership of the content, so the dialog does not delete it.
        options.content.setNonOwned (troubleshootingWindow.get());
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = true;
        troubleshootingDialog.reset (options.create());
        markAsDialogOf (*troubleshootingDialog, *getTopLevelComponent());
        // Done at creation only: a dialog the user has moved reopens where it was left.
        placeTroubleshootingBesidePanel();
    }

    // Written anew at every opening: what it reports may have changed since it was last open.
    troubleshootingWindow->setReport (TroubleshootingReport::withVersion());
    troubleshootingDialog->setVisible (true);
    troubleshootingDialog->toFront (true);
}

void MainComponent::placeTroubleshootingBesidePanel()
{
    // Both windows are placed as their frames: the dialog's is taken to be as the panel's, which
    // the window manager has already framed; the dialog's own is not known before it is shown.
    auto* window = getTopLevelComponent();
    auto* peer = window->getPeer();
    const auto known = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
    const auto frame = known ? *known : juce::BorderSize<int>();
    // With a frame of 30 above and 4 on the other sides, content at (100, 100) sized 400 x 300
    // becomes a frame at (96, 70) sized 408 x 334. An unknown frame counts as zero.
    const auto panelFrame = frame.addedTo (window->getScreenBounds());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (panelFrame);
    const auto screen = display != nullptr ? display->userArea : panelFrame;

    const auto wanted = frame.addedTo (troubleshootingDialog->getBounds());
    const auto placed = placeBeside (panelFrame, wanted, troubleshootingMinimumWidth, screen, troubleshootingGap);
    const auto inside = frame.subtractedFrom (placed);

    // The framework places a window's content and keeps the frame around it once the window
    // manager has said how large the frame is, which it says before the window is shown.
    troubleshootingDialog->setBounds (inside);
}

void MainComponent::setFactoryDefaultsWhenReady()
{
    // If either side is missing, nothing is written and the flag stays set to remember the
    // request.
    factoryResetPending = ! DeviceControls::bothSidesFound();

    if (! factoryResetPending)
        setFactoryDefaults();
}

void MainComponent::setFactoryDefaults()
{
    hw_setSampleRate (48000.0);

    using DeviceControls::Side;

    DeviceControls::setVolumeDb (Side::output, 1, 0.0f);
    DeviceControls::setVolumeDb (Side::output, 2, 0.0f);
    DeviceControls::setVolumeDb (Side::input, 1, 0.0f);
    DeviceControls::setVolumeDb (Side::input, 2, 0.0f);
    // Beyond the top of the output range: the device clamps it to its own 0 dB.
    DeviceControls::setVolumeDb (Side::output, DeviceControls::masterChannel, 224.0f);
    DeviceControls::setVolumeDb (Side::output, 1, 224.0f);

    DeviceControls::setMuted (Side::output, false);
    DeviceControls::setPlayThrough (false);
    DeviceControls::setMuted (Side::input, false);

    inputGroup->setLevels (0.0, 0.0);
    outputGroup->setLevels (0.0, 0.0);

    // A changed value reaches the knob's listeners before this call returns; a knob already at 0
    // notifies nobody, and then the explicit play-through and label calls still apply.
    monitorKnob->setValue (0.0, juce::sendNotificationSync);

    // Read back from the device, so the buttons show what it really took up; without notification,
    // so showing it does not count as a click.
    muteOutButton.setToggleState (DeviceControls::isMuted (Side::output), juce::dontSendNotification);
    muteInButton.setToggleState (DeviceControls::isMuted (Side::input), juce::dontSendNotification);

    setMonitoringLabel (0.0);
    setLevelLabels();
}
