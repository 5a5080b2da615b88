#pragma once

#include "platform/FileDescriptor.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/** A connection to a sound server that is made again whenever it is lost, for as long as it is
    wanted. A thread of its own opens it, closes it once it broke, and opens it again when a
    server's socket appears (an inotify watch on the sockets' folders) or, while a socket is there
    and nobody answered on it (a server starting, stopped, or gone leaving its socket behind),
    once a second. Opening and closing run on that thread only: a server that holds its answers
    back holds no caller.

    Once let go, the thread closes the connection and ends on its own; only the destructor waits
    for it. The owner's open, holds and close must stay callable until this object is destroyed.
*/
class SoundServerLink
{
public:
    struct Connection
    {
        std::function<bool()> open;     ///< makes the connection; true once it stands
        std::function<bool()> holds;    ///< false once the connection broke
        std::function<void()> close;    ///< lets go of everything open made
    };

    /** sockets: the files a server would listen on, one per server the connection may go to;
        their folders (and the nearest existing parent of each) are watched. */
    SoundServerLink (std::vector<juce::File> sockets, Connection connection);
    ~SoundServerLink();

    /** Starts keeping the connection, unless it is kept already. */
    void want();

    /** Stops keeping it; the thread closes it and ends meanwhile. Does not wait. */
    void letGo();

    /** Has the connection looked at now instead of at the next second: it may have broken.
        From any thread, also from a callback of the server's library. */
    void lost();

    /** Whether the connection stands now (opened and not seen broken). */
    bool isOpen() const;

    /** The socket the PipeWire server with this remote name listens on (see pw_context_connect). */
    static juce::File pipeWireSocket (const juce::String& remote);

    /** The socket the PulseAudio server at this address listens on, or no file for an address
        that is no local socket. */
    static juce::File pulseAudioSocket (const juce::String& server);

private:
    void run();
    void watchFolders (int inotifyFd) const;
    bool anySocketThere() const;
    void setOpen (bool);

    const std::vector<juce::File> sockets;
    const Connection connection;
    FileDescriptor wakeFd;

    mutable std::mutex lock;
    bool wanted = false;
    bool running = false;
    bool open = false;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (SoundServerLink)
};
