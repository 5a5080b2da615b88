#include "panel/MainComponent.h"

#include "device/LevelMeterStream.h"
#include "device/MicrophoneState.h"
#include "device/RegisterDeviceCallBacks.h"
#include "device/UsbControlChannel.h"
#include "layout/PanelLayout.h"
#include "settings/SettingsOptions.h"

#include <utility>

namespace
{
    /** Serves the menu bar model and key mappings; no commands are registered with it. */
    std::unique_ptr<juce::ApplicationCommandManager> applicationCommandManager;
}

MainComponent::MainComponent()
{
    if (auto* settings = openUserSettings (appProperties))
        setPreferredMicrophone (settings->getValue (chosenMicrophoneKey));
    else
        setPreferredMicrophone ({});

    if (applicationCommandManager == nullptr)
        applicationCommandManager = std::make_unique<juce::ApplicationCommandManager>();

    addKeyListener (applicationCommandManager->getKeyMappings());
    setApplicationCommandManagerToWatch (applicationCommandManager.get());

    suppressRefresh = false;
    addAndMakeVisible (*menuBar);

    // This platform has no global menu bar: the menus live in the window, above the picture.
    menuBar->setModel (this);
    menuBar->setLookAndFeel (menuLookAndFeel.get());
    menuBarHeight = standardMenuBarHeight();

    hw_openUsbChannel();

    // Built once and kept hidden; the Help menu shows it. The dialog only refers to its content,
    // which the panel owns and deletes first.
    aboutWindow = std::make_unique<AboutWindow>();
    juce::DialogWindow::LaunchOptions aboutOptions;
    aboutOptions.dialogTitle = "About Kestrola";
    aboutOptions.content.setNonOwned (aboutWindow.get());
    aboutOptions.escapeKeyTriggersCloseButton = true;
    aboutOptions.useNativeTitleBar = false;
    aboutOptions.resizable = false;
    aboutDialog.reset (aboutOptions.create());

    // The dialog gets its native window only when it is shown. It switches to the native title
    // bar once it is off the desktop: a window on the desktop that switches makes a new native
    // window and brings it to the front, which on X11 maps and activates it, so the hidden
    // dialog would show for a moment and take the focus from the panel.
    aboutDialog->removeFromDesktop();
    aboutDialog->setUsingNativeTitleBar (true);

    // The dialog sized itself around the content with the framework's title bar; with the
    // native one the content has the whole window, and the picture's size is the content's.
    aboutDialog->setContentComponentSize (PanelLayout::aboutWidth, PanelLayout::aboutHeight);

    originalWidth = PanelLayout::referenceWidth;
    originalHeight = PanelLayout::referenceHeight;
    setSize ((int) originalWidth, (int) (originalHeight + menuBarHeight));

    for (auto* button : { &rate44Button, &rate48Button })
    {
        button->setClickingTogglesState (true);
        addAndMakeVisible (button);
        button->setRadioGroupId (1001);
        button->addListener (this);
        button->setEnabled (true);
        button->setVisible (false);
    }

    // Each button shows its own piece of the picture: released, or pressed while held or on.
    for (auto* button : { &rate44Button, &rate48Button, &muteOutButton, &muteInButton })
    {
        button->drawPicture = [this] (juce::Graphics& g, PictureButton& b)
        {
            background.draw (g, b.isLit(), pictureArea - b.getPosition());
        };
    }

    for (auto* button : { &muteOutButton, &muteInButton })
    {
        button->setClickingTogglesState (true);
        addAndMakeVisible (button);
        button->addListener (this);
        button->setEnabled (true);
    }

    faderLookAndFeel.thumbWidth = PanelLayout::thumbWidth;
    faderLookAndFeel.thumbHeight = PanelLayout::thumbHeight;

    addAndMakeVisible (*monitorKnob);
    monitorKnob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    monitorKnob->setTextBoxStyle (juce::Slider::NoTextBox, true, 100, 20);
    monitorKnob->addListener (this);
    monitorKnob->setRange (0.0, PanelLayout::knobMaximum, 1.0);
    monitorKnob->setRotaryParameters (PanelLayout::knobStartAngle, PanelLayout::knobEndAngle, true);
    monitorKnob->setLookAndFeel (&knobLookAndFeel);
    monitorKnob->setValue (0.0, juce::sendNotificationSync);
    lastPlayThru = false;
    monitorKnob->setSliderSnapsToMousePosition (true);

    inputMeter->setName ("meterIn");
    outputMeter->setName ("meterOut");

    for (auto* meter : { inputMeter.get(), outputMeter.get() })
    {
        addChildComponent (*meter);
        meter->setBounds (meter->getDesignArea().translated (0, menuBarHeight));
    }

    inputGroup->setName ("sliderGroupIn");
    outputGroup->setName ("sliderGroupOut");

    for (auto* group : { inputGroup.get(), outputGroup.get() })
    {
        group->leftFaderDesign = PanelLayout::leftFader;
        group->rightFaderDesign = PanelLayout::rightFader;
        group->leftFaderBounds = PanelLayout::leftFader;
        group->rightFaderBounds = PanelLayout::rightFader;
    }

    const auto addFaderGroup = [this] (SliderStereoGroup& group, int x, juce::Range<double> range)
    {
        addAndMakeVisible (group);
        group.configSliders (range, faderLookAndFeel, juce::Colour (PanelLayout::faderBackgroundColour),
                             juce::Colour (PanelLayout::faderTrackColour));
        group.addActionListener (this);

        // The groups are placed on the picture, which starts below the menu bar.
        group.groupDesign = { x, PanelLayout::groupY, PanelLayout::groupWidth, PanelLayout::groupHeight };
        group.topOffset = menuBarHeight;
        group.setBounds (x, PanelLayout::groupY + menuBarHeight, PanelLayout::groupWidth, PanelLayout::groupHeight);
    };

    addFaderGroup (*inputGroup, PanelLayout::inputGroupX, { PanelLayout::inputMinDb, PanelLayout::inputMaxDb });
    addFaderGroup (*outputGroup, PanelLayout::outputGroupX, { PanelLayout::outputMinDb, PanelLayout::outputMaxDb });

    for (auto* label : { &monitorLabel, &inLeftLabel, &outLeftLabel, &inRightLabel, &outRightLabel })
    {
        addAndMakeVisible (label);
        label->setText ({}, juce::dontSendNotification);
        label->setLookAndFeel (&dBLabelLookAndFeel);
    }

    // Ids by which tests and tools find the readouts.
    monitorLabel.setComponentID ("monitorLabel");
    inLeftLabel.setComponentID ("inLeftLabel");
    inRightLabel.setComponentID ("inRightLabel");
    outLeftLabel.setComponentID ("outLeftLabel");
    outRightLabel.setComponentID ("outRightLabel");

    monitorLabel.setJustificationType (juce::Justification::centred);
    inLeftLabel.setJustificationType (juce::Justification::right);
    inRightLabel.setJustificationType (juce::Justification::right);
    outLeftLabel.setJustificationType (juce::Justification::left);
    outRightLabel.setJustificationType (juce::Justification::left);

    setUpKeyboardAndAccessibility();
    addMouseListener (&pointerWatcher, true);

    enabledButtons (false);

    deviceEventGate().open (this);
    registerDeviceCallBacks (this, &MainComponent::OnApiCallback);

    resized();
}

MainComponent::~MainComponent()
{
    // The device registrations outlive the panel: no event may reach it from here on.
    clearDeviceCallbackOwner();
    deviceEventGate().close();
    stopTimer (EditHoldTimer);
    stopTimer (RefreshTimer);
    stopTimer (MeterOpenTimer);
    meterPace.reset();

    if (metersWanted)
        hw_closeLevelMeters();

    onScreenWatcher.reset();
    removeMouseListener (&pointerWatcher);

    menuBar->setModel (nullptr);

    hw_closeUsbChannel();

    juce::PopupMenu::dismissAllActiveMenus();

    menuBar->setLookAndFeel (nullptr);
    monitorKnob->setLookAndFeel (nullptr);
    inputGroup->removeLookAndFeel();
    outputGroup->removeLookAndFeel();

    monitorKnob.reset();
    inputGroup.reset();
    outputGroup.reset();
    menuBar.reset();

    aboutWindow.reset();
    aboutDialog.reset();
    troubleshootingWindow.reset();
    troubleshootingDialog.reset();

    // The menu bar model's own destructor runs after this one and would take itself off the
    // manager's listeners, so it lets go of the manager before the manager goes.
    removeKeyListener (applicationCommandManager->getKeyMappings());
    setApplicationCommandManagerToWatch (nullptr);
    applicationCommandManager.reset();
}

int MainComponent::standardMenuBarHeight()
{
    // Asked at every resize: the look is made once, for the question only.
    static const int height = PopupMenuLookandFeel().getDefaultMenuBarHeight();
    return height;
}

juce::Rectangle<int> MainComponent::pictureAreaFor (int width, int height)
{
    const auto menu = standardMenuBarHeight();
    return { 0, menu, width, height - menu };
}

void MainComponent::paint (juce::Graphics& g)
{
    if (! g.getClipBounds().isEmpty())
        background.draw (g, false, pictureArea);

    if (statusLine.has_value())
        statusLine->draw (g, pictureArea);

    firstFramePainted = true;

    if (afterFirstPaint != nullptr)
        juce::MessageManager::callAsync (std::exchange (afterFirstPaint, nullptr));
}

void MainComponent::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    // A panel without pixels keeps showing the picture at its last size.
    if (width > 0 && height > 0)
        pictureArea = pictureAreaFor (width, height);

    menuBar->setBounds (0, 0, width, juce::jmin (menuBarHeight, height));

    const auto sx = width / originalWidth;
    const auto sy = (height - menuBarHeight) / originalHeight;

    const auto w = (float) width;
    const auto h = (float) (height - menuBar->getHeight());

    muteInButton.setBounds (PanelLayout::place (PanelLayout::muteIn, w, h, menuBarHeight));
    muteOutButton.setBounds (PanelLayout::place (PanelLayout::muteOut, w, h, menuBarHeight));
    inLeftLabel.setBounds (PanelLayout::place (PanelLayout::inLeftLabel, w, h, menuBarHeight));
    inRightLabel.setBounds (PanelLayout::place (PanelLayout::inRightLabel, w, h, menuBarHeight));
    outLeftLabel.setBounds (PanelLayout::place (PanelLayout::outLeftLabel, w, h, menuBarHeight));
    outRightLabel.setBounds (PanelLayout::place (PanelLayout::outRightLabel, w, h, menuBarHeight));
    monitorLabel.setBounds (PanelLayout::place (PanelLayout::monitorLabel, w, h, menuBarHeight));
    monitorKnob->setBounds (PanelLayout::place (PanelLayout::monitorKnob, w, h, menuBarHeight));

    for (auto* meter : { inputMeter.get(), outputMeter.get() })
    {
        const auto design = meter->getDesignArea();
        meter->setBounds (juce::roundToInt (design.getX() * sx),
                          juce::roundToInt (design.getY() * sy) + menuBarHeight,
                          juce::roundToInt (design.getRight() * sx - design.getX() * sx),
                          juce::roundToInt (design.getBottom() * sy - design.getY() * sy));
    }

    inputGroup->setBounds (inputGroup->getNewPos (sx, sy));
    outputGroup->setBounds (outputGroup->getNewPos (sx, sy));
}

void MainComponent::enabledButtons (bool enable)
{
    for (auto* button : { &rate44Button, &rate48Button, &muteOutButton, &muteInButton })
        button->setEnabled (enable);

    if (! enable)
    {
        aboutDialog->setVisible (false);

        for (auto* button : { &rate44Button, &rate48Button, &muteOutButton, &muteInButton })
            button->setToggleState (false, juce::dontSendNotification);

        for (auto* label : { &monitorLabel, &inLeftLabel, &outLeftLabel, &inRightLabel, &outRightLabel })
            label->setText ({}, juce::dontSendNotification);
    }

    for (auto* button : { &muteInButton, &muteOutButton })
    {
        button->setEnabled (enable);
        button->setVisible (enable);
    }

    for (auto* group : { inputGroup.get(), outputGroup.get() })
    {
        group->setEnabled (enable);
        group->setVisible (enable);
    }

    monitorKnob->setEnabled (enable);
    monitorKnob->setVisible (enable);

    deviceReady = enable;
    updateMeters();
    showMicrophoneStatus();
}

void MainComponent::showMicrophoneStatus()
{
    auto line = deviceReady ? std::nullopt : StatusLine::forStatus (microphoneStatus());

    if (line == statusLine)
        return;

    statusLine = std::move (line);

    // What the picture says, a screen reader says too.
    setDescription (statusLine.has_value() ? (statusLine->state + "\n" + statusLine->remedy).trim() : juce::String());
    repaint();
}
