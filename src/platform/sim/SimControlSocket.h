#pragma once

#include "platform/DescriptorWatcher.h"
#include "platform/sim/SimulatedKestrola.h"

#include <list>
#include <string>

/** Takes one-line commands for the simulated microphone on a Unix socket (see runSimCommand).

    A client connects, sends one line ending in a newline, gets one line back and is
    disconnected. The socket is created with mode 0600 and only clients of the same user are
    served. Clients are served side by side on the socket's own thread: one that sends too much
    (more than maxLineBytes without a newline) is answered with an error, and one that sends
    nothing is dropped after clientTimeoutMs, so no client can hold up another or the program.
    When maxClients are connected, a newcomer takes the place of the one that has waited longest
    for its line, so clients that connect and hold on cannot keep others out.
*/
class SimControlSocket
{
public:
    static constexpr int maxLineBytes = 1024;
    static constexpr int clientTimeoutMs = 2000;
    static constexpr int maxClients = 128;

    /** Listens at path. A socket file there that nobody answers on is replaced; anything else
        there (a live socket, a file of another kind) is left alone and nothing listens. */
    SimControlSocket (SimulatedKestrola& sim, const juce::File& path);
    ~SimControlSocket();

    bool isListening() const                  { return listenFd.isValid(); }

    /** Why nothing listens; empty while listening. */
    const juce::String& getError() const      { return error; }

private:
    struct Client
    {
        FileDescriptor fd;
        juce::uint32 deadline;
        std::string received;
        std::string reply;
        bool answered = false;
    };

    bool prepare();
    bool watch (DescriptorWatcher::Round&);
    bool handle (DescriptorWatcher::Round&);
    void acceptWaiting();
    void serveReadable (Client& client);

    SimulatedKestrola& sim;
    const juce::File path;
    juce::String error;
    FileDescriptor listenFd;
    std::list<Client> clients;      ///< only the watcher's thread touches them
    DescriptorWatcher watcher;

    JUCE_DECLARE_NON_COPYABLE (SimControlSocket)
};
