#include "app/KestrolaApplication.h"

#include "app/ResetArgument.h"
#include "app/SettingsOptions.h"
#include "panel/MainComponent.h"

namespace
{
    MainComponent* panelOf (juce::DocumentWindow* window)
    {
        return window != nullptr ? dynamic_cast<MainComponent*> (window->getContentComponent()) : nullptr;
    }

    void storeWindowPosition (MainComponent& panel, const juce::String& state)
    {
        if (auto* settings = panel.appProperties.getUserSettings())
            settings->setValue (windowPositionKey, state);
    }
}

//==============================================================================
KestrolaApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name, juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
}

KestrolaApplication::MainWindow::~MainWindow()
{
    setConstrainer (nullptr);
    clearContentComponent();
}

void KestrolaApplication::MainWindow::closeButtonPressed()
{
    if (auto* panel = panelOf (this))
        storeWindowPosition (*panel, getWindowStateAsString());

    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

//==============================================================================
void KestrolaApplication::initialise (const juce::String& commandLine)
{
    const bool reset = isResetArgument (commandLine);

    mainWindow = std::make_unique<MainWindow> (getApplicationName() + " v" + getApplicationVersion());
    auto* panel = new MainComponent();
    mainWindow->setContentOwned (panel, true);

    mainWindow->constrainer = std::make_unique<BorderBoundsConstrainer>();
    auto& constrainer = *mainWindow->constrainer;
    mainWindow->setConstrainer (&constrainer);

    // The limits and the ratio are the picture's; the menu bar above it counts as frame.
    juce::BorderSize<int> frame;

    if (auto* peer = mainWindow->getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;

    frame.setTop (frame.getTop() + panel->getMenuBarHeight());
    constrainer.frameBorder = frame;
    constrainer.setFixedAspectRatio (540.0 / 580.0);
    constrainer.setSizeLimits (219, 235, 540, 580);

    if (reset)
        storeWindowPosition (*panel, {});

    const auto stored = panel->appProperties.getUserSettings()->getValue (windowPositionKey, {});
    mainWindow->setResizable (true, true);

    if (! mainWindow->restoreWindowStateFromString (stored) || reset)
        mainWindow->centreWithSize (defaultPictureWidth, defaultPictureHeight + panel->getMenuBarHeight());

    mainWindow->setVisible (true);

    if (reset)
        panel->setFactoryDefaults();

    instanceChannel = std::make_unique<InstanceChannel> (InstanceChannel::defaultSocketPath(),
                                                         [] (const juce::String& line)
                                                         {
                                                             juce::MessageManager::callAsync ([line]
                                                             {
                                                                 if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                                     app->anotherInstanceStarted (line);
                                                             });
                                                         });
}

void KestrolaApplication::shutdown()
{
    instanceChannel.reset();

    if (mainWindow == nullptr)
        return;

    const auto state = mainWindow->getWindowStateAsString();

    if (auto* panel = panelOf (mainWindow.get()))
        storeWindowPosition (*panel, state);

    mainWindow.reset();
}

void KestrolaApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    auto* panel = panelOf (mainWindow.get());

    if (panel == nullptr)
        return;

    if (isResetArgument (commandLine))
    {
        panel->setFactoryDefaults();
        storeWindowPosition (*panel, {});
    }

    panel->setVisible (true);
    mainWindow->setVisible (true);
    juce::Process::makeForegroundProcess();
    mainWindow->toFront (true);
}

void KestrolaApplication::systemRequestedQuit()
{
    juce::MessageManager::getInstance()->stopDispatchLoop();
}
