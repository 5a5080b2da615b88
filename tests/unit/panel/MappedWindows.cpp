// The framework's own display connection is flushed before the count.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "unit/panel/MappedWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
        mapped += event.type == MapNotify ? 1 : 0;
    }

    return mapped;
}
