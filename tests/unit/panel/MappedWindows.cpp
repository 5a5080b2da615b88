// The framework's own display connection is flushed before the count.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "unit/panel/MappedWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <unistd.h>

struct MappedWindows::Connection
{
    Display* display = XOpenDisplay (nullptr);

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

MappedWindows::MappedWindows() : connection (std::make_unique<Connection>())
{
    if (auto* display = connection->display)
    {
        XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
        XSync (display, False);
    }
}

MappedWindows::~MappedWindows() = default;

bool MappedWindows::isWatching() const noexcept
{
    return connection->display != nullptr;
}

int MappedWindows::count()
{
    auto* display = connection->display;

    if (display == nullptr)
        return 0;

    // Once the framework's requests have been answered, the display has sent this connection
    // every event they caused; a round trip of its own then brings them all in.
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync (windowSystem->getDisplay(), False);
    }

    XSync (display, False);

    while (XPending (display) > 0)
    {
        XEvent event {};
        XNextEvent (display, &event);
        mapped += event.type == MapNotify && isOurs (display, event.xmap.window) ? 1 : 0;
    }

    return mapped;
}

bool MappedWindows::isOurs (Display* display, Window window)
{
    // The tests run side by side on one display: another test's windows are not this one's.
    // The framework names the process of each window it makes; a window gone meanwhile has no
    // property left to tell (the error that brings is ignored, as in the application).
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", True);

    if (pidAtom == None)
        return false;

    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool ours = false;

    if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success
        && data != nullptr && type == XA_CARDINAL && format == 32 && items == 1)
        ours = (pid_t) *reinterpret_cast<unsigned long*> (data) == ::getpid();

    if (data != nullptr)
        XFree (data);

    return ours;
}
