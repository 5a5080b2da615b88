#pragma once

#include "app/HandOffMessage.h"
#include "platform/DescriptorWatcher.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <vector>

/** The hand-off between a second start of the program and the instance that already runs.

    The running instance listens on a Unix socket that only its own user can reach (mode 0600
    inside the user's runtime directory, and the peer's credentials are checked). A second start
    connects, sends its command line (see HandOffMessage), waits for the acknowledgement "ok\n"
    and exits. A socket left behind by a crashed instance is recognised as stale and replaced.

    The listener serves its clients side by side, and each one only until its own deadline, so a
    client that is slow or says nothing holds up no other. A message that is longer than allowed,
    cut short or not complete by the deadline is dropped without a reply. The receiver has the
    command line before the acknowledgement goes out.
*/
class InstanceChannel
{
public:
    using Receiver = std::function<void (const juce::String& commandLine)>;

    /** How long one client may take to send its whole message. */
    static constexpr int clientDeadlineMs = 2000;
    static constexpr int maxClients = 64;

    /** The socket of the current user's running instance. */
    static juce::File defaultSocketPath();

    enum class Role
    {
        handedOver,     ///< an instance that already runs took the command line: exit
        theInstance,    ///< this process holds the per-user instance lock for its lifetime
        unanswered      ///< another process holds the lock but took no command line: exit
    };

    /** Decides, before the framework starts, whether this process is the user's one instance:
        hands commandLine to the instance listening at socketPath, or takes the instance lock
        beside it. While another process holds the lock (it may be starting) it keeps trying for
        waitMs. Without a private folder for the socket there is no lock, and this process is
        the instance. */
    static Role becomeTheInstance (const juce::File& socketPath, const juce::String& commandLine, int waitMs = 5000);

    /** Sends a command line to the instance listening at socketPath.
        Returns true when that instance acknowledged it, false when none listens there. */
    static bool handOff (const juce::File& socketPath, const juce::String& commandLine);

    /** Listens at socketPath; each accepted command line goes to receiver, on the listener's thread. */
    explicit InstanceChannel (juce::File socketPath, Receiver receiver);
    ~InstanceChannel();

    /** False when the socket could not be set up (another live instance owns it, or no folder). */
    bool isListening() const { return listenFd.isValid(); }

    /** The command line as the framework reports it: arguments joined by blanks, quoted when they hold one. */
    static juce::String joinArguments (int argc, const char* const* argv);

private:
    struct Client
    {
        FileDescriptor fd;
        juce::uint32 deadline;
        HandOffMessage::Reader message;
        bool finished = false;
    };

    bool watch (DescriptorWatcher::Round&);
    bool handle (DescriptorWatcher::Round&);
    void accept();
    void serve (Client& client);

    juce::File socketPath;
    Receiver receiver;
    FileDescriptor listenFd;
    std::vector<Client> clients;    ///< only the watcher's thread touches them
    DescriptorWatcher watcher;

    JUCE_DECLARE_NON_COPYABLE (InstanceChannel)
};
