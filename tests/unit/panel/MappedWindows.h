#pragma once

#include <memory>

/** Counts the windows of this process that the display maps, on a connection of the test's own
    that hears of every child of the root window mapped: in the unit tests no window manager
    runs, so the program's own windows are such children. Other processes' windows (the tests
    run side by side on one display) are not counted. */
class MappedWindows
{
public:
    MappedWindows();
    ~MappedWindows();

    /** Whether there is a display to watch. */
    bool isWatching() const noexcept;

    /** The windows mapped since the watch began, up to the framework's latest request. */
    int count();

private:
    static bool isOurs (struct _XDisplay* display, unsigned long window);

    struct Connection;
    std::unique_ptr<Connection> connection;
    int mapped = 0;
};
