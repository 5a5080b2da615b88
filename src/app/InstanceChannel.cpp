/*
 * Keeps one instance per user with a lock file and a Unix socket beside it. A starting process
 * calls becomeTheInstance, which alternates between handing its command line to a listener and
 * trying the lock; the winner then constructs an InstanceChannel to listen. From there the
 * watcher's thread drives everything: watch registers the descriptors, handle serves, expires and
 * accepts clients, and serve feeds received bytes to the client's Reader, calls the receiver and
 * sends the acknowledgement that handOff waits for.
 */
#include "app/InstanceChannel.h"

#include "app/HandOffMessage.h"
#include "app/PrivateRuntimeFolder.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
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

    // Fails when the path does not fit with its terminating zero, which the zeroed address
    // supplies; a cut path would name another file.
    bool makeAddress (const juce::File& path, sockaddr_un& address)
    {
        const auto name = path.getFullPathName().toStdString();
        address = {};
        address.sun_family = AF_UNIX;

        if (name.size() >= sizeof (address.sun_path))
            return false;

        std::copy (name.begin(), name.end(), address.sun_path);
        return true;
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

    int connectTo (const juce::File& path)
    {
        sockaddr_un address;

        if (! makeAddress (path, address))
            return -1;

        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return -1;

        // A socket file without a listener refuses the connection, which is how callers tell a
        // stale file from a live instance.
        if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
        {
            ::close (fd);
            return -1;
        }

        return fd;
    }
}

juce::File InstanceChannel::defaultSocketPath()
{
    const auto folder = privateRuntimeFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("kestrola-instance.socket");
}

InstanceChannel::Role InstanceChannel::becomeTheInstance (const juce::File& socketPath, const juce::String& commandLine, int waitMs)
{
    if (socketPath == juce::File())
        return Role::theInstance;

    // The lock has a file of its own, kestrola-instance.lock for the default path, so it is
    // unaffected when the constructor unlinks the socket file and binds a new one.
    const auto lockPath = socketPath.withFileExtension (".lock");
    // O_CLOEXEC matters for the lock: a program started from this process would otherwise inherit
    // the descriptor and could keep the lock held after this process ends.
    const int lockFd = ::open (lockPath.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;

    // Two starts at the same moment: the one that loses the lock waits for the winner to listen.
    for (;;)
    {
        // Tried again in each round, so a start that lost the lock reaches the winner once it
        // listens. The deadline is looked at only between attempts, and one attempt can itself
        // wait for a reply, so the call may last longer than waitMs.
        if (handOff (socketPath, commandLine))
        {
            if (lockFd >= 0)
                ::close (lockFd);

            return Role::handedOver;
        }

        if (lockFd < 0 || ::flock (lockFd, LOCK_EX | LOCK_NB) == 0)
            return Role::theInstance;   // the lock stays held, through its open descriptor, until the process ends

        // The holder neither listens nor lets go: a second window would make two owners of
        // one microphone, so this start gives up instead.
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            ::close (lockFd);
            return Role::unanswered;
        }

        juce::Thread::sleep (50);
    }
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

bool InstanceChannel::handOff (const juce::File& socketPath, const juce::String& commandLine)
{
    if (socketPath == juce::File())
        return false;

    const int fd = connectTo (socketPath);

    if (fd < 0)
        return false;

    setTimeouts (fd, replyTimeoutMs);

    // The command line's bytes as the program was given them, UTF-8 or not.
    const auto message = HandOffMessage::encode (commandLine.toRawUTF8());

    char reply[3] {};
    const bool acknowledged = sendAll (fd, message.data(), message.size())
                              && receiveAll (fd, reply, sizeof (reply))
                              && std::memcmp (reply, "ok\n", 3) == 0;
    ::close (fd);
    return acknowledged;
}

InstanceChannel::InstanceChannel (juce::File path, Receiver r)
    : socketPath (std::move (path)), receiver (std::move (r))
{
    sockaddr_un address;

    if (socketPath == juce::File() || ! makeAddress (socketPath, address))
        return;

    // A socket file nobody answers on was left by an instance that died: replace it.
    if (const int live = connectTo (socketPath); live >= 0)
    {
        ::close (live);
        return;
    }

    struct stat info {};
    // lstat does not follow a symbolic link, so a link or an ordinary file at this path is left
    // alone and the channel stays without a listener.
    if (::lstat (socketPath.getFullPathName().toRawUTF8(), &info) == 0)
    {
        if (! S_ISSOCK (info.st_mode))
            return;

        ::unlink (socketPath.getFullPathName().toRawUTF8());
    }

    listenFd.reset (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));

    if (! listenFd.isValid())
        return;

    // bind creates the socket file, and 0777 without 0177 leaves mode 0600 from the first moment.
    // The mask belongs to the whole process, so it is put back at once.
    const auto previousMask = ::umask (0177);
    const bool bound = ::bind (listenFd.get(), reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    ::umask (previousMask);

    // The listener must be non-blocking because accept() loops until no connection is left; a
    // blocking one would hold the watcher's thread there.
    if (! bound || ::listen (listenFd.get(), maxClients) != 0 || ::fcntl (listenFd.get(), F_SETFL, O_NONBLOCK) != 0
        || ! watcher.start ([this] (auto& round) { return watch (round); }, [this] (auto& round) { return handle (round); }))
        listenFd.reset();
}

InstanceChannel::~InstanceChannel()
{
    // The watcher stops first, since its thread uses clients and listenFd.
    watcher.stop();
    clients.clear();

    // A channel that never listened must not unlink the path: the socket there may be another
    // instance's.
    if (listenFd.isValid())
    {
        listenFd.reset();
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
    // Serving comes before erasing and accepting, because both change which client stands at index
    // i.
    for (size_t i = 0; i < clients.size(); ++i)
        if ((round.ready (i + 1) & (POLLIN | POLLHUP | POLLERR)) != 0)
            serve (clients[i]);

    const auto afterWait = juce::Time::getMillisecondCounter();

    clients.erase (std::remove_if (clients.begin(), clients.end(),
                                   [afterWait] (const Client& client)
                                   {
                                       // The signed difference stays right when the 32-bit
                                       // millisecond counter wraps. At deadline 12000, a time of
                                       // 11999 gives -1 and keeps the client; 12000 gives 0 and
                                       // drops it.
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

        ucred peer {};
        socklen_t peerSize = sizeof (peer);

        if (::getsockopt (fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::getuid())
            continue;

        // Full: the client that has waited longest makes room, so that clients which never
        // finish cannot keep a real second start out.
        if ((int) clients.size() >= maxClients)
            clients.erase (clients.begin());

        // Appending keeps the vector in order of arrival, which the eviction above relies on.
        clients.push_back ({ std::move (fd), juce::Time::getMillisecondCounter() + (juce::uint32) clientDeadlineMs, {}, false });
    }
}

void InstanceChannel::serve (Client& client)
{
    char buffer[4096];
    // One read per round keeps a large sender from holding up the others: a full message of 65540
    // bytes takes at least 17 rounds.
    const auto got = ::recv (client.fd.get(), buffer, sizeof (buffer), MSG_DONTWAIT);

    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;

    // End of file or a read error before completion counts as invalid, so the client is marked
    // finished and removed in the same round.
    const auto state = got > 0 ? client.message.feed (buffer, (size_t) got) : HandOffMessage::Reader::State::invalid;
    client.finished = state != HandOffMessage::Reader::State::incomplete;

    if (state != HandOffMessage::Reader::State::complete)
        return;

    // Runs on the watcher's thread, so a receiver that blocks holds up every client.
    receiver (HandOffMessage::decode (client.message.getCommandLine()));
    sendAll (client.fd.get(), "ok\n", 3);
}
