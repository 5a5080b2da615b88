#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <thread>

/** The hand-off between a second start of the program and the instance that already runs.

    The running instance listens on a Unix socket that only its own user can reach (mode 0600
    inside the user's runtime directory, and the peer's credentials are checked). A second start
    connects, sends its command line, waits for the acknowledgement and exits. A socket left
    behind by a crashed instance is recognised as stale and replaced.

    Wire format: a 4-byte little-endian length, then that many bytes of UTF-8; the listener
    answers "ok\n". Anything longer than maxMessageBytes, shorter than announced, or not sent
    within the receive timeout is dropped without a reply. The receiver has the command line
    before the acknowledgement goes out.
*/
class InstanceChannel
{
public:
    using Receiver = std::function<void (const juce::String& commandLine)>;

    static constexpr int maxMessageBytes = 64 * 1024;

    /** The socket of the current user's running instance. */
    static juce::File defaultSocketPath();

    /** Decides, before the framework starts, whether this process is the user's one instance.
        Returns false after handing commandLine to an instance that already runs (this process
        should then exit). Returns true when this process takes the per-user instance lock,
        which it keeps for its lifetime, or when no running instance answers within a few seconds. */
    static bool becomeTheInstance (const juce::String& commandLine);

    /** Sends a command line to the instance listening at socketPath.
        Returns true when that instance acknowledged it, false when none listens there. */
    static bool handOff (const juce::File& socketPath, const juce::String& commandLine);

    /** Listens at socketPath; each accepted command line goes to receiver, on the listener's thread. */
    explicit InstanceChannel (juce::File socketPath, Receiver receiver);
    ~InstanceChannel();

    /** False when the socket could not be set up (another live instance owns it, or no folder). */
    bool isListening() const { return listenFd >= 0; }

    /** The command line as the framework reports it: arguments joined by blanks, quoted when they hold one. */
    static juce::String joinArguments (int argc, const char* const* argv);

private:
    void run();
    void serve (int clientFd);

    juce::File socketPath;
    Receiver receiver;
    int listenFd = -1;
    int wakeFds[2] { -1, -1 };
    std::thread listener;

    JUCE_DECLARE_NON_COPYABLE (InstanceChannel)
};
