// Xlib is reached through the framework, which opens it when it starts the desktop.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "panel/WindowOnScreenWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <X11/Xatom.h>

namespace
{
    const juce::X11Symbols& x11()
    {
        return *juce::X11Symbols::getInstance();
    }
}
#endif

#if JUCE_LINUX
// A display connection used for this one window. X keeps event selections per client, so selecting
// events here leaves the framework's own selection on the window as it was.
struct WindowOnScreenWatcher::Connection
{
    ~Connection()
    {
        if (display != nullptr)
        {
            // Unregister first: the descriptor's number is read from the display, which must still
            // be open.
            juce::LinuxEventLoop::unregisterFdCallback (x11().xConnectionNumber (display));
            x11().xCloseDisplay (display);
        }
    }

    /** Reads a property of 32-bit items; empty when the window has none. */
    std::vector<long> readProperty (Atom property, Atom type) const
    {
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::vector<long> items;

        if (x11().xGetWindowProperty (display, window, property, 0, 64, False, type, &actualType, &actualFormat,
                                &count, &remaining, &data) == Success && data != nullptr)
        {
            // Xlib hands over 32-bit items as an array of long, 8 bytes each on 64-bit Linux,
            // hence the cast. The request's length of 64 caps the result at 64 items.
            if (actualType == type && actualFormat == 32)
                items.assign (reinterpret_cast<long*> (data), reinterpret_cast<long*> (data) + count);

            x11().xFree (data);
        }

        return items;
    }

    bool isOnScreen() const
    {
        XWindowAttributes attributes {};

        // IsViewable means that the window and all its ancestors are mapped. A failed query counts
        // as not on screen.
        if (x11().xGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
            return false;

        constexpr long iconicState = 3;
        const auto state = readProperty (wmState, wmState);

        if (! state.empty() && state.front() == iconicState)
            return false;

        const auto netState = readProperty (netWmState, XA_ATOM);
        // This property is a list of atoms, so hidden may stand anywhere in it. A mapped window
        // with neither property set counts as on screen.
        return std::find (netState.begin(), netState.end(), (long) netWmStateHidden) == netState.end();
    }

    Display* display = nullptr;
    Window window = 0;
    Atom wmState = 0, netWmState = 0, netWmStateHidden = 0;
};

WindowOnScreenWatcher::WindowOnScreenWatcher (void* nativeHandle, std::function<void (bool)> onChange)
    : handle (nativeHandle), changed (std::move (onChange)), connection (std::make_unique<Connection>())
{
    auto& c = *connection;
    c.display = handle != nullptr ? x11().xOpenDisplay (nullptr) : nullptr;

    // Without a display nothing is registered, and onScreen keeps its initial true.
    if (c.display == nullptr)
        return;

    c.window = (Window) (juce::pointer_sized_uint) handle;
    // False makes the server create an atom that does not exist yet, so the later comparisons have
    // real ids.
    c.wmState = x11().xInternAtom (c.display, "WM_STATE", False);
    c.netWmState = x11().xInternAtom (c.display, "_NET_WM_STATE", False);
    c.netWmStateHidden = x11().xInternAtom (c.display, "_NET_WM_STATE_HIDDEN", False);

    // Another client's events on the window: only those that every client may select.
    x11().xSelectInput (c.display, c.window, StructureNotifyMask | PropertyChangeMask);
    x11().xSync (c.display, False);
    // Looked at only after the events are selected, so that a change after this look still
    // produces an event.
    onScreen = c.isOnScreen();

    // The callback holds this watcher's address; destroying connection is what unregisters it.
    juce::LinuxEventLoop::registerFdCallback (x11().xConnectionNumber (c.display), [this] (int) { readEvents(); });
}

WindowOnScreenWatcher::~WindowOnScreenWatcher() = default;

void WindowOnScreenWatcher::readEvents()
{
    auto& c = *connection;
    bool relevant = false;

    // Takes all queued events before looking once: an unmap and a map in the same batch end in the
    // same state and call nobody.
    while (x11().xPending (c.display) > 0)
    {
        XEvent event {};
        x11().xNextEvent (c.display, &event);

        if (event.type == MapNotify || event.type == UnmapNotify || event.type == DestroyNotify)
            relevant = true;
        else if (event.type == PropertyNotify)
            relevant = relevant || event.xproperty.atom == c.wmState || event.xproperty.atom == c.netWmState;
    }

    if (! relevant)
        return;

    const auto now = c.isOnScreen();

    if (now != onScreen)
    {
        // Stored before the call, because the owner asks isOnScreen() from inside its callback.
        onScreen = now;

        if (changed != nullptr)
            changed (now);
    }
}
#else
// Completes the type so that unique_ptr can destroy it; connection stays null here and onScreen
// stays true.
struct WindowOnScreenWatcher::Connection {};

WindowOnScreenWatcher::WindowOnScreenWatcher (void* nativeHandle, std::function<void (bool)> onChange)
    : handle (nativeHandle), changed (std::move (onChange))
{
}

WindowOnScreenWatcher::~WindowOnScreenWatcher() = default;

void WindowOnScreenWatcher::readEvents() {}
#endif
