#include "app/KestrolaApplication.h"

#include "app/FontScanScope.h"
#include "app/PanelRequests.h"
#include "app/QuitSignals.h"
#include "app/ResetArgument.h"
#include "app/WindowManagerState.h"
#include "controls/PanelBackground.h"
#include "layout/PanelLayout.h"
#include "panel/MainComponent.h"
#include "panel/TextFaces.h"
#include "settings/SettingsOptions.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Xlib's display, as its handlers are declared (the same type as the framework's handler takes).
struct _XDisplay;

namespace
{
    MainComponent* panelOf (juce::DocumentWindow* window)
    {
        return window != nullptr ? dynamic_cast<MainComponent*> (window->getContentComponent()) : nullptr;
    }

    /** The window's place stored by the last run; read before the panel, which keeps the
        settings, is made. */
    juce::String storedWindowState()
    {
        juce::ApplicationProperties properties;
        auto* settings = openUserSettings (properties);
        return settings != nullptr ? settings->getValue (windowPositionKey, {}) : juce::String();
    }

    /** The start's font work, shared with the thread that does it, which a start that gives up
        waiting for it leaves running. */
    struct FontStart
    {
        enum class Stage { preparing, scanning, found, abandoned };

        /** True once the thread scans; false, and the thread's scan abandoned, when it still
            prepares after the time given. */
        bool waitUntilScanning (std::chrono::milliseconds time)
        {
            std::unique_lock guard (lock);

            if (changed.wait_for (guard, time, [this] { return stage != Stage::preparing; }))
                return true;

            stage = Stage::abandoned;
            return false;
        }

        void waitUntilFound()
        {
            std::unique_lock guard (lock);
            changed.wait (guard, [this] { return stage == Stage::found; });
        }

        std::mutex lock;
        std::condition_variable changed;
        Stage stage = Stage::preparing;
        std::vector<StartText> startText;
    };

    /** What a start without a display says, naming the display it could not open as the
        framework names it (":0.0" when DISPLAY is not set). */
    juce::String noDisplayMessage()
    {
        const auto* name = std::getenv ("DISPLAY");
        const juce::String display (name != nullptr && *name != 0 ? name : ":0.0");

        return "kestrola: cannot open the display \"" + display + "\""
             + (name != nullptr && *name != 0 ? juce::String() : juce::String (" (DISPLAY is not set)"))
             + "; the panel needs one. kestrola --status and kestrola --set work without it.\n";
    }

    void storeWindowPosition (MainComponent& panel, const juce::String& state)
    {
        if (auto* settings = panel.appProperties.getUserSettings())
            settings->setValue (windowPositionKey, state);
    }

    using XlibIOErrorHandler = int (*) (_XDisplay*);

    // Set on the message thread while the window is on the display.
    KestrolaApplication::MainWindow* windowToStoreOnDisplayLoss = nullptr;
    XlibIOErrorHandler frameworkIOErrorHandler = nullptr;

    /** The connection to the display is gone: Xlib ends the process once this returns (with
        status 1), and nothing more can be asked of the window, so the place it last had is
        stored now, through the same save as at a close. */
    int onDisplayLost (_XDisplay* display)
    {
        if (auto* window = std::exchange (windowToStoreOnDisplayLoss, nullptr))
            window->storeRememberedPlace();

        return frameworkIOErrorHandler != nullptr ? frameworkIOErrorHandler (display) : 0;
    }

    /** Puts onDisplayLost before the framework's handler of a lost display (which only stops
        the message loop). Xlib is the framework's, opened by it already. */
    void storePlaceOnDisplayLoss (KestrolaApplication::MainWindow& window)
    {
        using SetHandler = XlibIOErrorHandler (*) (XlibIOErrorHandler);
        void* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);

        if (x11 == nullptr)
            return;

        if (auto* set = reinterpret_cast<SetHandler> (::dlsym (x11, "XSetIOErrorHandler")))
        {
            windowToStoreOnDisplayLoss = &window;

            if (const auto previous = set (onDisplayLost); previous != onDisplayLost)
                frameworkIOErrorHandler = previous;
        }

        ::dlclose (x11);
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

void KestrolaApplication::MainWindow::moved()
{
    DocumentWindow::moved();
    rememberedState = getWindowStateAsString();
}

void KestrolaApplication::MainWindow::resized()
{
    DocumentWindow::resized();
    rememberedState = getWindowStateAsString();
}

void KestrolaApplication::MainWindow::storeRememberedPlace()
{
    if (rememberedState.isEmpty() || rememberedState == stateWhenPlaceForgotten)
        return;

    if (auto* panel = panelOf (this))
    {
        storeWindowPosition (*panel, rememberedState);

        if (auto* settings = panel->appProperties.getUserSettings())
            settings->saveIfNeeded();
    }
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
    // glyphs of the panel's first texts reads outlines and kerning, while making the desktop and
    // the window waits on the display: they run side by side. The font list is the framework's
    // single-threaded singleton and the faces keep their glyphs without a lock, so nothing else
    // may measure or draw text until the thread is joined; the desktop, the device services and
    // the window's frame do neither.
    auto fonts = std::make_shared<FontStart>();
    std::jthread fontThread ([fonts]
    {
        const auto plan = FontScanScope::prepareFontList();

        {
            const std::scoped_lock lock (fonts->lock);

            if (fonts->stage == FontStart::Stage::abandoned)
                return;

            fonts->stage = FontStart::Stage::scanning;
        }

        FontScanScope::scanFontList (plan);
        auto found = findStartText();

        {
            const std::scoped_lock lock (fonts->lock);
            fonts->startText = std::move (found);
            fonts->stage = FontStart::Stage::found;
        }

        fonts->changed.notify_all();
        loadStartGlyphs (fonts->startText);
    });

    // Without a display there is no window to make (the framework would fall on the missing
    // screen while placing it): a start from ssh, sudo or before the desktop is up says so, and
    // neither the device services nor the microphone are touched.
    juce::Desktop::getInstance();

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fputs (noDisplayMessage().toRawUTF8(), stderr);

        if (fonts->waitUntilScanning (std::chrono::seconds (1)))
            fonts->waitUntilFound();
        else
            fontThread.detach();

        setApplicationReturnValue (noDisplayStatus);
        quit();
        return;
    }

    // The device services run from before the panel is built until after it is gone.
    platformSession = startPlatformFromEnvironment();

    // The faces are found before the window makes the first look-and-feel. Asking fontconfig
    // can hang (a configuration file or a cache that is a FIFO): a start that has not begun the
    // scan within a second leaves that thread to itself and has the framework scan the
    // standard folders instead. Once the scan has begun it reads only regular files.
    if (! fonts->waitUntilScanning (std::chrono::seconds (1)))
    {
        std::fprintf (stderr, "kestrola: the installed fonts could not be listed in time; scanning the standard font folders.\n");
        fontThread.detach();
        FontScanScope::scanAsTheFrameworkWould();
        fonts->startText = findStartText();
    }
    else
    {
        fonts->waitUntilFound();
    }

    mainWindow = std::make_unique<MainWindow> (getApplicationName() + " v" + getApplicationVersion());
    mainWindow->constrainer = std::make_unique<BorderBoundsConstrainer>();
    auto& constrainer = *mainWindow->constrainer;
    const auto menuBarHeight = MainComponent::standardMenuBarHeight();

    // The limits and the ratio are the picture's; the menu bar above it counts as frame.
    constrainer.followFrameOf (*mainWindow, menuBarHeight);
    constrainer.setFixedAspectRatio ((double) PanelLayout::referenceWidth / PanelLayout::referenceHeight);
    constrainer.setSizeLimits (PanelLayout::minimumWidth, PanelLayout::minimumHeight, PanelLayout::referenceWidth, PanelLayout::referenceHeight);

    mainWindow->setResizable (true, true);

    if (reset || ! mainWindow->restoreWindowStateFromString (storedWindowState()))
        mainWindow->centreWithSize (PanelLayout::defaultWidth, PanelLayout::defaultHeight + menuBarHeight);

    // The window is put on screen before the panel is built: the window manager takes some
    // tens of milliseconds to frame and map it, and the panel is built meanwhile. Nothing is
    // drawn before the message loop runs, and by then the panel is in place for the first paint.
    // The native window is made only now, at its final place and size: on X11 a window shown at
    // one size and resized at once can be framed by the window manager at the old size.
    mainWindow->addToDesktop();
    mainWindow->setVisible (true);

    // The first paint's picture is made for the pixels the panel will have, for the display the
    // window is on, on a thread of its own while the panel is built. A first paint that comes
    // before it is done waits for it rather than making it again.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (mainWindow->getScreenBounds());
    const auto panelArea = mainWindow->getContentComponentBorder().subtractedFrom (mainWindow->getLocalBounds());
    const auto pictureArea = MainComponent::pictureAreaFor (panelArea.getWidth(), panelArea.getHeight());
    firstPicture = std::jthread (PanelBackground::reserveFirst (pictureArea.getWidth(), pictureArea.getHeight(),
                                                                display != nullptr ? (float) display->scale : 1.0f));

    if (fontThread.joinable())
        fontThread.join();

    auto* panel = new MainComponent();
    mainWindow->setContentOwned (panel, false);
    mainWindow->attachBoundsRuleOnceManaged();

    if (reset)
    {
        storeWindowPosition (*panel, {});
        panel->setFactoryDefaultsWhenReady();
    }

    // Once the panel shows, the start's work is over: the picture prepared for another size is
    // not wanted, and the memory the start used and let go of goes back to the system.
    panel->afterFirstPaint = []
    {
        PictureSet::forgetPrepared();
        ::malloc_trim (0);
    };

    // A logout's SIGTERM or SIGHUP ends the program as a close does; so does losing the display.
    QuitSignals::deliverTo ([]
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });
    storePlaceOnDisplayLoss (*mainWindow);

    instanceChannel = std::make_unique<InstanceChannel> (InstanceChannel::addressOfThisInstance(),
                                                         [] (const juce::String& line)
                                                         {
                                                             juce::MessageManager::callAsync ([line]
                                                             {
                                                                 if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                                     app->anotherInstanceStarted (line);
                                                             });
                                                         },
                                                         [] (const juce::String& request, InstanceChannel::Reply reply)
                                                         {
                                                             juce::MessageManager::callAsync ([request, reply]
                                                             {
                                                                 auto* app = dynamic_cast<KestrolaApplication*> (juce::JUCEApplicationBase::getInstance());
                                                                 auto* shown = app != nullptr ? panelOf (app->mainWindow.get()) : nullptr;

                                                                 // A panel that is going answers nothing; the client is told so by its deadline.
                                                                 if (shown != nullptr)
                                                                     if (const auto answer = answerWithPanel (*shown, request))
                                                                         reply (*answer);
                                                             });
                                                         });
}

void KestrolaApplication::shutdown()
{
    QuitSignals::stopDelivering();
    windowToStoreOnDisplayLoss = nullptr;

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
