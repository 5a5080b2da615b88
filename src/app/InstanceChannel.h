#pragma once

#include "app/HandOffMessage.h"
#include "platform/DescriptorWatcher.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>
#include <vector>

/** Where the user's running instance listens. The socket file in the user's private folder, when
    there is one and its lock can be made there; else a name in the abstract socket namespace,
    which needs no folder but is shared by every user of the machine: whoever listens there is
    checked before a byte goes out, and a name another user holds is passed over for the next
    one ("NAME-1", "NAME-2", ...). */
struct InstanceAddress
{
    InstanceAddress() = default;
    InstanceAddress (juce::File socket) : file (std::move (socket)) {}
    InstanceAddress (juce::File socket, juce::String name) : file (std::move (socket)), abstractName (std::move (name)) {}

    juce::File file;
    juce::String abstractName;
};

/** The hand-off between a second start of the program and the instance that already runs.

    The running instance listens on a Unix socket that only its own user can reach (mode 0600
    inside the user's private folder), or on an abstract name (see InstanceAddress). Each side
    checks the other's credentials: a second start sends nothing to a listener of another user,
    and the instance drops a sender of another user. A second start connects, sends its command
    line (see HandOffMessage), waits for the acknowledgement "ok\n" and exits. A socket file left
    behind by a crashed instance is recognised as stale and replaced.

    The listener serves its clients side by side, and each one only until its own deadline, so a
    client that is slow or says nothing holds up no other. A message that is longer than allowed,
    cut short or not complete by the deadline is dropped without a reply. The receiver has the
    command line before the acknowledgement goes out.
*/
class InstanceChannel
{
public:
    using Receiver = std::function<void (const juce::String& commandLine)>;

    /** Answers a request; callable once, from any thread, also after the channel is gone (the
        answer then goes nowhere). */
    using Reply = std::function<void (const juce::String& answer)>;

    /** Takes a request (see HandOffMessage) on the listener's thread. The client waits for the
        reply until answerDeadlineMs have passed; after that it is dropped unanswered. */
    using RequestReceiver = std::function<void (const juce::String& request, Reply reply)>;

    /** How long the instance may take to answer a request once it has all of it. */
    static constexpr int answerDeadlineMs = 4000;

    /** How long one client may take to send its whole message. */
    static constexpr int clientDeadlineMs = 2000;
    static constexpr int maxClients = 64;

    /** How many abstract names are tried before a start gives up keeping one window. */
    static constexpr int abstractNameTries = 8;

    /** Where the current user's instance listens: the socket in the private runtime folder, and
        "kestrola-instance-UID" for when there is none. */
    static InstanceAddress defaultAddress();

    /** The address becomeTheInstance settled on for this process, for its InstanceChannel. */
    static InstanceAddress addressOfThisInstance();

    enum class Role
    {
        handedOver,     ///< an instance that already runs took the command line: exit
        theInstance,    ///< this process holds the per-user instance lock for its lifetime
        unanswered      ///< another process holds the lock but took no command line: exit
    };

    /** Decides, before the framework starts, whether this process is the user's one instance:
        hands commandLine to the instance listening at the address, or takes the instance lock
        beside its socket file. While another process of the user holds the lock (it may be
        starting) it keeps trying for waitMs. Without a folder, or where the lock cannot be made
        in it, the abstract name is the lock: this process takes the first free one and listens
        there from now on (the InstanceChannel made later serves it). Only when another user
        holds every name does the process go on as the instance without a lock. */
    static Role becomeTheInstance (const InstanceAddress& address, const juce::String& commandLine, int waitMs = 5000);

    /** Sends a command line to the user's instance listening at the address. Returns true when
        that instance acknowledged it, false when none of the user's listens there. Nothing is
        sent to a listener of another user. */
    static bool handOff (const InstanceAddress& address, const juce::String& commandLine);

    /** What a request handed to the running instance came to. */
    struct Delivery
    {
        enum class Outcome { answered, noInstance, unanswered } outcome = Outcome::noInstance;
        juce::String answer;
    };

    /** Decides, as becomeTheInstance does, whether the request goes to the user's running
        instance or this process answers it itself: answered with the instance's answer;
        noInstance when this process now holds the instance lock (it must answer the request
        itself and exit, without listening); unanswered when an instance holds the lock but gave
        no answer in time. */
    static Delivery deliverRequest (const InstanceAddress& address, const juce::String& request, int waitMs = 5000);

    /** Listens at the address (its socket file, else its abstract name); each accepted command
        line goes to receiver, on the listener's thread. */
    explicit InstanceChannel (InstanceAddress address, Receiver receiver, RequestReceiver requests = {});
    ~InstanceChannel();

    /** False when the socket could not be set up (another live instance owns it, or no address). */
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
        juce::uint64 id = 0;
        bool awaitingAnswer = false;
    };

    /** Answers on their way from the request receiver to the listener's thread. */
    struct Answers;

    bool watch (DescriptorWatcher::Round&);
    bool handle (DescriptorWatcher::Round&);
    void accept();
    void serve (Client& client);
    void sendAnswers();

    juce::File socketPath;    ///< the socket file made here, removed again; none for an abstract name
    Receiver receiver;
    RequestReceiver requestReceiver;
    std::shared_ptr<Answers> answers;
    juce::uint64 nextClientId = 1;
    FileDescriptor listenFd;
    std::vector<Client> clients;    ///< only the watcher's thread touches them
    DescriptorWatcher watcher;

    JUCE_DECLARE_NON_COPYABLE (InstanceChannel)
};
