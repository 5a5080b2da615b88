#include "panel/WindowOnScreenWatcher.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX
 #include <X11/Xatom.h>
 #include <X11/Xlib.h>
#endif

#if JUCE_LINUX
struct WindowOnScreenWatcher::Connection
{
    ~Connection()
    {
        if (display != nullptr)
        {
            juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
            XCloseDisplay (display);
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

        if (XGetWindowProperty (display, window, property, 0, 64, False, type, &actualType, &actualFormat,
                                &count, &remaining, &data) == Success && data != nullptr)
        {
            if (actualType == type && actualFormat == 32)
                items.assign (reinterpret_cast<long*> (data), reinterpret_cast<long*> (data) + count);

            XFree (data);
        }

        return items;
    }

    bool isOnScreen() const
    {
        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
            return false;

        constexpr long iconicState = 3;
        const auto state = readProperty (wmState, wmState);

        if (! state.empty() && state.front() == iconicState)
            return false;

        const auto netState = readProperty (netWmState, XA_ATOM);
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
    c.display = handle != nullptr ? XOpenDisplay (nullptr) : nullptr;

    if (c.display == nullptr)
        return;

    c.window = (Window) (juce::pointer_sized_uint) handle;
    c.wmState = XInternAtom (c.display, "WM_STATE", False);
    c.netWmState = XInternAtom (c.display, "_NET_WM_STATE", False);
    c.netWmStateHidden = XInternAtom (c.display, "_NET_WM_STATE_HIDDEN", False);

    // Another client's events on the window: only those that every client may select.
    XSelectInput (c.display, c.window, StructureNotifyMask | PropertyChangeMask);
    XSync (c.display, False);
    onScreen = c.isOnScreen();

    juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (c.display), [this] (int) { readEvents(); });
}

WindowOnScreenWatcher::~WindowOnScreenWatcher() = default;

void WindowOnScreenWatcher::readEvents()
{
    auto& c = *connection;
    bool relevant = false;

    while (XPending (c.display) > 0)
    {
        XEvent event {};
        XNextEvent (c.display, &event);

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
        onScreen = now;

        if (changed != nullptr)
            changed (now);
    }
}
#else
struct WindowOnScreenWatcher::Connection {};

WindowOnScreenWatcher::WindowOnScreenWatcher (void* nativeHandle, std::function<void (bool)> onChange)
    : handle (nativeHandle), changed (std::move (onChange))
{
}

WindowOnScreenWatcher::~WindowOnScreenWatcher() = default;

void WindowOnScreenWatcher::readEvents() {}
#endif
