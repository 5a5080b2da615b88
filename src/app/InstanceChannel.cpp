#include "app/InstanceChannel.h"

#include "app/HandOffMessage.h"
#include "app/PrivateRuntimeFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    // Longer than a client's deadline at the listener, so a second start that was heard also
    // hears the acknowledgement.
    constexpr int replyTimeoutMs = 5000;

    /** A socket address: a path, or with abstract set, a name in the abstract namespace. */
    struct SocketAddress
    {
        sockaddr_un address {};
        socklen_t size = 0;

        sockaddr* get() { return reinterpret_cast<sockaddr*> (&address); }
    };

    bool makeAddress (const juce::String& name, bool abstract, SocketAddress& result)
    {
        const auto bytes = name.toStdString();
        result = {};
        result.address.sun_family = AF_UNIX;
        const size_t offset = abstract ? 1 : 0;   // an abstract name starts with a NUL

        if (bytes.empty() || bytes.size() + offset >= sizeof (result.address.sun_path))
            return false;

        std::copy (bytes.begin(), bytes.end(), result.address.sun_path + offset);
        // An abstract name is exactly as long as the address says; a path ends at its NUL.
        result.size = abstract ? (socklen_t) (offsetof (sockaddr_un, sun_path) + offset + bytes.size())
                               : (socklen_t) sizeof (result.address);
        return true;
    }

    juce::String abstractSlot (const juce::String& name, int slot)
    {
        return slot == 0 ? name : name + "-" + juce::String (slot);
    }

    void setTimeouts (int fd, int milliseconds)
    {
        // Splits into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
        timeval tv { milliseconds / 1000, (milliseconds % 1000) * 1000 };
        setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof (tv));
        setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof (tv));
    }

    bool sendAll (int fd, const void* data, size_t size)
    {
        auto* bytes = static_cast<const char*> (data);

        while (size > 0)
        {
            // MSG_NOSIGNAL makes a closed peer an error result here; otherwise SIGPIPE would by
            // default end the process. A send may take only part of the data, hence the loop.
            const auto sent = ::send (fd, bytes, size, MSG_NOSIGNAL);

            if (sent <= 0)
                return false;

            bytes += sent;
            size -= (size_t) sent;
        }

        return true;
    }

    bool receiveAll (int fd, void* data, size_t size)
    {
        auto* bytes = static_cast<char*> (data);

        while (size > 0)
        {
            const auto got = ::recv (fd, bytes, size, 0);

            // Zero means the peer closed: that is how a client sees its message dropped without a
            // reply.
            if (got <= 0)
                return false;

            bytes += got;
            size -= (size_t) got;
        }

        return true;
    }

    bool isOurUser (int fd)
    {
        ucred peer {};
        socklen_t peerSize = sizeof (peer);
        return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0 && peerSize == sizeof (peer)
               && peer.uid == ::geteuid();
    }

    bool anybodyListens (SocketAddress address)
    {
        const FileDescriptor fd (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        return fd.isValid() && ::connect (fd.get(), address.get(), address.size) == 0;
    }

    /** What became of a command line offered at one address. */
    enum class Answer
    {
        taken,      ///< the user's instance acknowledged it
        nobody,     ///< nothing listens there
        stranger,   ///< another user's program listens there: it was sent nothing
        silent      ///< the user's program listens there but did not take it in time
    };

    /** A message as the sender gave it: its text, its kind and, for a request, where its
        answer goes. */
    struct Offer
    {
        const juce::String& text;
        HandOffMessage::Kind kind = HandOffMessage::Kind::commandLine;
        juce::String* answer = nullptr;
    };

    /** The answer to a request, after its acknowledgement: a length and that many bytes. */
    bool receiveAnswer (int fd, juce::String& answer)
    {
        uint8_t header[4] {};

        if (! receiveAll (fd, header, sizeof (header)))
            return false;

        const auto length = (uint32_t) header[0] | ((uint32_t) header[1] << 8) | ((uint32_t) header[2] << 16) | ((uint32_t) header[3] << 24);

        if (length > HandOffMessage::maxCommandLineBytes)
            return false;

        std::string bytes (length, '\0');

        if (length > 0 && ! receiveAll (fd, bytes.data(), length))
            return false;

        answer = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
        return true;
    }

    Answer offer (SocketAddress address, const Offer& message)
    {
        FileDescriptor fd (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));

        if (! fd.isValid() || ::connect (fd.get(), address.get(), address.size) != 0)
            return Answer::nobody;

        // The listener's credentials are those it had when it began listening: not ours, not a byte.
        if (! isOurUser (fd.get()))
            return Answer::stranger;

        setTimeouts (fd.get(), replyTimeoutMs);

        // The command line's bytes as the program was given them, UTF-8 or not.
        const auto bytes = HandOffMessage::encode (message.text.toRawUTF8(), message.kind);

        char reply[3] {};
        const bool acknowledged = sendAll (fd.get(), bytes.data(), bytes.size())
                                  && receiveAll (fd.get(), reply, sizeof (reply))
                                  && std::memcmp (reply, "ok\n", 3) == 0
                                  && (message.answer == nullptr || receiveAnswer (fd.get(), *message.answer));
        return acknowledged ? Answer::taken : Answer::silent;
    }

    /** The outcome of offering a command line at every abstract name of a base name. */
    struct AbstractOffer
    {
        Answer answer = Answer::nobody;   ///< taken if any took it, else silent if any of ours was, else nobody
        int firstFree = -1;               ///< the first name nobody listens on, or -1
    };

    AbstractOffer offerAtAbstractNames (const juce::String& name, const Offer* message)
    {
        AbstractOffer result;

        for (int slot = 0; slot < InstanceChannel::abstractNameTries; ++slot)
        {
            SocketAddress address;

            if (! makeAddress (abstractSlot (name, slot), true, address))
                break;

            // Without a command line, only whether anybody listens.
            const auto answer = message != nullptr ? offer (address, *message)
                              : anybodyListens (address) ? Answer::stranger : Answer::nobody;

            if (answer == Answer::taken)
                return { Answer::taken, result.firstFree };

            if (answer == Answer::silent)
                result.answer = Answer::silent;

            if (answer == Answer::nobody && result.firstFree < 0)
                result.firstFree = slot;
        }

        return result;
    }

    /** Binds and listens at an abstract name; invalid when the name is taken. */
    FileDescriptor listenAtAbstractName (const juce::String& name)
    {
        SocketAddress address;
        FileDescriptor fd (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));

        if (! fd.isValid() || ! makeAddress (name, true, address) || ::bind (fd.get(), address.get(), address.size) != 0
            || ::listen (fd.get(), InstanceChannel::maxClients) != 0)
            return {};

        return fd;
    }

    /** The abstract name this process listens at since becomeTheInstance, until its channel takes it over. */
    struct HeldListener
    {
        juce::String name;
        FileDescriptor fd;
    };

    HeldListener& heldListener()
    {
        static HeldListener held;
        return held;
    }

    // Set while the program has one thread.
    InstanceAddress settledAddress;
    bool settled = false;

    /** Offers the message at the address's socket file, else at its abstract names. */
    bool handOffMessage (const InstanceAddress& address, const Offer& message)
    {
        if (address.file != juce::File())
        {
            SocketAddress socket;
            return makeAddress (address.file.getFullPathName(), false, socket) && offer (socket, message) == Answer::taken;
        }

        return address.abstractName.isNotEmpty()
               && offerAtAbstractNames (address.abstractName, &message).answer == Answer::taken;
    }
}

InstanceAddress InstanceChannel::defaultAddress()
{
    const auto folder = privateRuntimeFolder();
    return { folder == juce::File() ? juce::File() : folder.getChildFile ("kestrola-instance.socket"),
             "kestrola-instance-" + juce::String ((juce::int64) ::geteuid()) };
}

InstanceAddress InstanceChannel::addressOfThisInstance()
{
    return settled ? settledAddress : defaultAddress();
}

namespace
{
    /** Hands the message to the user's instance, or takes the instance lock: see becomeTheInstance. */
    InstanceChannel::Role settle (const InstanceAddress& address, const Offer& message, int waitMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;
        const auto pastDeadline = [deadline] { return (int) (juce::Time::getMillisecondCounter() - deadline) > 0; };
        settled = true;
        settledAddress = address;

        if (address.file != juce::File())
        {
            const auto lockPath = address.file.withFileExtension (".lock");
            const int lockFd = ::open (lockPath.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

            // Two starts at the same moment: the one that loses the lock waits for the winner to listen.
            while (lockFd >= 0)
            {
                if (handOffMessage (address.file, message))
                {
                    ::close (lockFd);
                    return InstanceChannel::Role::handedOver;
                }

                if (::flock (lockFd, LOCK_EX | LOCK_NB) == 0)
                {
                    settledAddress.abstractName = {};
                    return InstanceChannel::Role::theInstance;   // the lock stays held, through its open descriptor, until the process ends
                }

                // The holder neither listens nor lets go: a second window would make two owners of
                // one microphone, so this start gives up instead.
                if (pastDeadline())
                {
                    ::close (lockFd);
                    return InstanceChannel::Role::unanswered;
                }

                juce::Thread::sleep (50);
            }

            // A folder that is full or cannot be written: the abstract name needs none.
        }

        settledAddress.file = juce::File();

        if (address.abstractName.isEmpty())
            return InstanceChannel::Role::theInstance;

        for (;;)
        {
            const auto found = offerAtAbstractNames (address.abstractName, &message);

            if (found.answer == Answer::taken)
                return InstanceChannel::Role::handedOver;

            if (found.answer != Answer::silent && found.firstFree >= 0)
            {
                // The name is the lock: of two starts at once, one binds it and the other tries again.
                if (auto fd = listenAtAbstractName (abstractSlot (address.abstractName, found.firstFree)); fd.isValid())
                {
                    heldListener() = { address.abstractName, std::move (fd) };
                    return InstanceChannel::Role::theInstance;
                }
            }
            else if (found.answer != Answer::silent)
            {
                // Another user holds every name: one window can no longer be kept, but that user
                // cannot keep this one from starting.
                std::fprintf (stderr, "kestrola: every instance name is held by another user; "
                                      "this start cannot tell whether the panel already runs.\n");
                return InstanceChannel::Role::theInstance;
            }

            if (pastDeadline())
                return InstanceChannel::Role::unanswered;

            juce::Thread::sleep (50);
        }
    }
}

InstanceChannel::Role InstanceChannel::becomeTheInstance (const InstanceAddress& address, const juce::String& commandLine, int waitMs)
{
    return settle (address, { commandLine }, waitMs);
}

InstanceChannel::Delivery InstanceChannel::deliverRequest (const InstanceAddress& address, const juce::String& request, int waitMs)
{
    Delivery delivery;

    switch (settle (address, { request, HandOffMessage::Kind::request, &delivery.answer }, waitMs))
    {
        case Role::handedOver:  delivery.outcome = Delivery::Outcome::answered; break;
        case Role::theInstance: delivery.outcome = Delivery::Outcome::noInstance; break;
        case Role::unanswered:  delivery.outcome = Delivery::Outcome::unanswered; break;
    }

    return delivery;
}

juce::String InstanceChannel::joinArguments (int argc, const char* const* argv)
{
    juce::String joined;

    // Starts at 1 to leave out the program's own name: the arguments a b (one argument) and
    // /defaults give "a b" /defaults.
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]);
        joined << (arg.containsChar (' ') && ! arg.isQuotedString() ? arg.quoted ('"') : arg) << ' ';
    }

    return joined.trim();
}

bool InstanceChannel::handOff (const InstanceAddress& address, const juce::String& commandLine)
{
    return handOffMessage (address, { commandLine });
}

/** The answers are handed from whichever thread replies to the listener's thread, which sends
    them; a reply that comes after the channel is gone finds no watcher and is dropped. */
struct InstanceChannel::Answers
{
    std::mutex lock;
    DescriptorWatcher* watcher = nullptr;
    std::vector<std::pair<juce::uint64, std::string>> waiting;

    void post (juce::uint64 client, const juce::String& answer)
    {
        const std::scoped_lock guard (lock);

        if (watcher == nullptr)
            return;

        waiting.emplace_back (client, answer.toStdString());
        watcher->wake();
    }
};

InstanceChannel::InstanceChannel (InstanceAddress address, Receiver r, RequestReceiver requests)
    : receiver (std::move (r)), requestReceiver (std::move (requests)), answers (std::make_shared<Answers>())
{
    answers->watcher = &watcher;

    if (address.file != juce::File())
    {
        SocketAddress socket;

        if (! makeAddress (address.file.getFullPathName(), false, socket))
            return;

        const auto path = address.file.getFullPathName().toRawUTF8();

        // A socket file nobody answers on was left by an instance that died: replace it.
        if (anybodyListens (socket))
            return;

        struct stat info {};
        if (::lstat (path, &info) == 0)
        {
            if (! S_ISSOCK (info.st_mode) || info.st_uid != ::geteuid())
                return;

            ::unlink (path);
        }

        listenFd.reset (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));

        if (! listenFd.isValid())
            return;

        const auto previousMask = ::umask (0177);
        const bool bound = ::bind (listenFd.get(), socket.get(), socket.size) == 0;
        ::umask (previousMask);

        if (! bound || ::listen (listenFd.get(), maxClients) != 0)
        {
            listenFd.reset();
            return;
        }

        socketPath = address.file;
    }
    else if (address.abstractName.isNotEmpty())
    {
        // The name becomeTheInstance took for this process, else the first free one.
        if (auto& held = heldListener(); held.name == address.abstractName && held.fd.isValid())
            listenFd = std::move (held.fd);
        else if (const auto found = offerAtAbstractNames (address.abstractName, nullptr); found.firstFree >= 0)
            listenFd = listenAtAbstractName (abstractSlot (address.abstractName, found.firstFree));
    }

    if (! listenFd.isValid())
        return;

    if (::fcntl (listenFd.get(), F_SETFL, O_NONBLOCK) != 0
        || ! watcher.start ([this] (auto& round) { return watch (round); }, [this] (auto& round) { return handle (round); }))
    {
        listenFd.reset();

        if (socketPath != juce::File())
            ::unlink (socketPath.getFullPathName().toRawUTF8());
    }
}

InstanceChannel::~InstanceChannel()
{
    {
        const std::scoped_lock guard (answers->lock);
        answers->watcher = nullptr;
    }

    watcher.stop();
    clients.clear();

    if (listenFd.isValid())
    {
        listenFd.reset();

        if (socketPath != juce::File())
            ::unlink (socketPath.getFullPathName().toRawUTF8());
    }
}

bool InstanceChannel::watch (DescriptorWatcher::Round& round)
{
    const auto now = juce::Time::getMillisecondCounter();
    // The order is a contract with handle: the listener is entry 0 and clients[i] is entry i + 1.
    round.watch (listenFd.get(), POLLIN);

    for (const auto& client : clients)
    {
        round.watch (client.fd.get(), POLLIN);
        // Without this limit a silent client would outstay its deadline, as no descriptor would
        // wake the wait. With a deadline of 12000 and now at 11500 it asks for 500 ms.
        round.waitAtMost ((int) (client.deadline - now));
    }

    return true;
}

bool InstanceChannel::handle (DescriptorWatcher::Round& round)
{
    sendAnswers();

    for (size_t i = 0; i < clients.size(); ++i)
        if ((round.ready (i + 1) & (POLLIN | POLLHUP | POLLERR)) != 0)
            serve (clients[i]);

    const auto afterWait = juce::Time::getMillisecondCounter();

    clients.erase (std::remove_if (clients.begin(), clients.end(),
                                   [afterWait] (const Client& client)
                                   {
                                       return client.finished || (int) (afterWait - client.deadline) >= 0;
                                   }),
                   clients.end());

    if ((round.ready (0) & POLLIN) != 0)
        accept();

    return true;
}

void InstanceChannel::accept()
{
    for (;;)
    {
        FileDescriptor fd (::accept4 (listenFd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));

        if (! fd.isValid())
            return;

        if (! isOurUser (fd.get()))
            continue;

        // Full: the client that has waited longest makes room, so that clients which never
        // finish cannot keep a real second start out.
        if ((int) clients.size() >= maxClients)
            clients.erase (clients.begin());

        clients.push_back ({ std::move (fd), juce::Time::getMillisecondCounter() + (juce::uint32) clientDeadlineMs, {}, false, nextClientId++, false });
    }
}

void InstanceChannel::serve (Client& client)
{
    char buffer[4096];
    const auto got = ::recv (client.fd.get(), buffer, sizeof (buffer), MSG_DONTWAIT);

    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;

    const auto state = got > 0 ? client.message.feed (buffer, (size_t) got) : HandOffMessage::Reader::State::invalid;
    client.finished = state != HandOffMessage::Reader::State::incomplete;

    if (state != HandOffMessage::Reader::State::complete)
        return;

    if (client.message.getKind() == HandOffMessage::Kind::request)
    {
        // A request is acknowledged with its answer; the client waits for it, and no longer.
        if (client.awaitingAnswer || requestReceiver == nullptr)
            return;

        client.finished = false;
        client.awaitingAnswer = true;
        client.deadline = juce::Time::getMillisecondCounter() + (juce::uint32) answerDeadlineMs;
        requestReceiver (juce::String::fromUTF8 (client.message.getCommandLine().data(), (int) client.message.getCommandLine().size()),
                         [answers = answers, id = client.id] (const juce::String& answer) { answers->post (id, answer); });
        return;
    }

    receiver (HandOffMessage::decode (client.message.getCommandLine()));
    sendAll (client.fd.get(), "ok\n", 3);
}

void InstanceChannel::sendAnswers()
{
    std::vector<std::pair<juce::uint64, std::string>> ready;

    {
        const std::scoped_lock guard (answers->lock);
        ready.swap (answers->waiting);
    }

    for (auto& [id, answer] : ready)
    {
        const auto client = std::find_if (clients.begin(), clients.end(), [id = id] (const Client& c) { return c.id == id && c.awaitingAnswer; });

        if (client == clients.end())
            continue;

        // Sent whole, or not at all: the descriptor blocks for this, as the client reads at once.
        const auto message = "ok\n" + HandOffMessage::encode (answer);
        ::fcntl (client->fd.get(), F_SETFL, 0);
        setTimeouts (client->fd.get(), 1000);
        sendAll (client->fd.get(), message.data(), message.size());
        client->finished = true;
    }
}
