#include "app/KestrolaApplication.h"

#include "app/FontScanScope.h"
#include "app/ResetArgument.h"
#include "app/WindowManagerState.h"
#include "controls/PanelBackground.h"
#include "layout/PanelLayout.h"
#include "panel/MainComponent.h"
#include "panel/TextFaces.h"
#include "settings/SettingsOptions.h"

#include <malloc.h>
#include <thread>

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
    : DocumentWindow (name, juce::Colours::lightgrey, juce::DocumentWindow::allButtons, false)
{
    setUsingNativeTitleBar (true);

    // The panel, not the frame, takes the keys when the window is activated.
    setWantsKeyboardFocus (false);
}

KestrolaApplication::MainWindow::~MainWindow()
{
    setConstrainer (nullptr);
    clearContentComponent();
}

void KestrolaApplication::MainWindow::closeButtonPressed()
{
    storePlace();
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

void KestrolaApplication::MainWindow::attachBoundsRuleOnceManaged()
{
    chosenBounds = getBounds();
    managedChecksLeft = 100;
    startTimer (50);
}

void KestrolaApplication::MainWindow::timerCallback()
{
    const bool managed = isManagedByWindowManager (*this);

    if (! managed && --managedChecksLeft > 0)
        return;

    stopTimer();

    // A window manager that placed the window by its own rule all the same is asked once more:
    // the window asked for its frame at the chosen corner, and the panel sits inside the frame.
    auto* peer = getPeer();

    if (const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize(); managed && frame)
    {
        const auto expected = chosenBounds.getPosition() + juce::Point<int> (frame->getLeft(), frame->getTop());

        if (getPosition() != expected)
            setBounds (chosenBounds.withPosition (expected));
    }

    setConstrainer (constrainer.get());
}

void KestrolaApplication::MainWindow::storePlace()
{
    const auto state = getWindowStateAsString();

    if (state == stateWhenPlaceForgotten)
        return;

    if (auto* panel = panelOf (this))
        storeWindowPosition (*panel, state);
}

void KestrolaApplication::MainWindow::forgetStoredPlace()
{
    if (auto* panel = panelOf (this))
        storeWindowPosition (*panel, {});

    stateWhenPlaceForgotten = getWindowStateAsString();
}

//==============================================================================
void KestrolaApplication::initialise (const juce::String& commandLine)
{
    const bool reset = isResetArgument (commandLine);

    // Building the list of installed fonts asks fontconfig and reads font files, and loading the
    // text's glyphs reads their outlines, while making the desktop waits for a child process that
    // reports the desktop's theme: all come before the first paint, so they run side by side.
    // The font list is the framework's single-threaded singleton, so nothing else may touch
    // fonts or make a look-and-feel until the thread is joined; the desktop and the device
    // services do neither.
    std::thread fonts ([]
    {
        FontScanScope::buildFontList();
        loadTextFaces();
    });

    // The device services run from before the panel is built until after it is gone.
    platformSession = startPlatformFromEnvironment();
    juce::Desktop::getInstance();

    fonts.join();

    mainWindow = std::make_unique<MainWindow> (getApplicationName() + " v" + getApplicationVersion());
    auto* panel = new MainComponent();
    mainWindow->setContentOwned (panel, true);

    mainWindow->constrainer = std::make_unique<BorderBoundsConstrainer>();
    auto& constrainer = *mainWindow->constrainer;

    // The limits and the ratio are the picture's; the menu bar above it counts as frame.
    constrainer.followFrameOf (*mainWindow, panel->getMenuBarHeight());
    constrainer.setFixedAspectRatio ((double) PanelLayout::referenceWidth / PanelLayout::referenceHeight);
    constrainer.setSizeLimits (PanelLayout::minimumWidth, PanelLayout::minimumHeight, PanelLayout::referenceWidth, PanelLayout::referenceHeight);

    if (reset)
        storeWindowPosition (*panel, {});

    const auto stored = panel->appProperties.getUserSettings()->getValue (windowPositionKey, {});
    mainWindow->setResizable (true, true);

    if (! mainWindow->restoreWindowStateFromString (stored) || reset)
        mainWindow->centreWithSize (PanelLayout::defaultWidth, PanelLayout::defaultHeight + panel->getMenuBarHeight());

    // The first paint's picture is made for the pixels the panel will have, known now that the
    // window has its stored or default size and the desktop its scale, on a thread of its own
    // while the window is put on screen, which waits for the window manager. A first paint that
    // comes before it is done waits for it rather than making it again.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (mainWindow->getScreenBounds());
    const auto pictureArea = panel->getPictureArea();
    firstPicture = std::jthread (PanelBackground::reserveFirst (pictureArea.getWidth(), pictureArea.getHeight(),
                                                                display != nullptr ? (float) display->scale : 1.0f));

    // The native window is made only now, at its final place and size: on X11 a window shown at
    // one size and resized at once can be framed by the window manager at the old size.
    mainWindow->addToDesktop();
    mainWindow->setVisible (true);
    mainWindow->attachBoundsRuleOnceManaged();

    if (reset)
        panel->setFactoryDefaultsWhenReady();

    // Once the panel shows, the start's work is over: the picture prepared for another size is
    // not wanted, and the memory the start used and let go of goes back to the system.
    panel->afterFirstPaint = []
    {
        PictureSet::forgetPrepared();
        ::malloc_trim (0);
    };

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
    if (firstPicture.joinable())
        firstPicture.join();

    PictureSet::forgetPrepared();

    instanceChannel.reset();

    if (mainWindow != nullptr)
    {
        mainWindow->storePlace();
        mainWindow.reset();
    }

    platformSession.reset();
}

void KestrolaApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    auto* panel = panelOf (mainWindow.get());

    if (panel == nullptr)
        return;

    if (isResetArgument (commandLine))
    {
        panel->setFactoryDefaultsWhenReady();
        mainWindow->forgetStoredPlace();
    }

    panel->setVisible (true);
    // The native window is made only now, at its final place and size: on X11 a window shown at
    // one size and resized at once can be framed by the window manager at the old size.
    mainWindow->addToDesktop();
    mainWindow->setVisible (true);
    juce::Process::makeForegroundProcess();
    mainWindow->toFront (true);
}

void KestrolaApplication::systemRequestedQuit()
{
    juce::MessageManager::getInstance()->stopDispatchLoop();
}
