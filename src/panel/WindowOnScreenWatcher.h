#pragma once

#include <functional>
#include <memory>

/** Tells whether a native window is on screen: mapped, and neither minimised nor hidden by the
    window manager. JUCE does not tell a window on X11 that it was minimised, so the watcher
    listens to the window's own events, on a connection of its own to the display, from the
    message loop: no thread and no timer.

    Where there is no X display to ask, the window counts as on screen.
*/
class WindowOnScreenWatcher
{
public:
    /** nativeHandle: the peer's native window. onChange is called on the message thread with
        the new state each time it changes. */
    WindowOnScreenWatcher (void* nativeHandle, std::function<void (bool onScreen)> onChange);
    ~WindowOnScreenWatcher();

    bool isOnScreen() const noexcept { return onScreen; }
    void* getNativeHandle() const noexcept { return handle; }

    struct Connection;

private:
    void readEvents();

    void* handle;
    std::function<void (bool)> changed;
    std::unique_ptr<Connection> connection;
    bool onScreen = true;
};
