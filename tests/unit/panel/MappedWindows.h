#pragma once

#include <memory>

/** Counts the windows the display maps, on a connection of the test's own that hears of every
    child of the root window mapped: in the unit tests no window manager runs, so the program's
    own windows are such children. */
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
    struct Connection;
    std::unique_ptr<Connection> connection;
    int mapped = 0;
};
