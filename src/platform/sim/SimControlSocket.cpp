/*
 * Accepts connections on a Unix socket and answers one command on each. The constructor claims the
 * path through prepare() and then starts the watcher, which works with watch() to register the
 * sockets and handle() to read, answer, drop and accept. serveReadable() marks a client as
 * answered, and handle() removes it once its reply is used up or its deadline has passed. watch()
 * and handle() must agree on the order of the sockets: the listener first, then the clients in
 * list order.
 */
#include "platform/sim/SimControlSocket.h"

#include "platform/sim/SimCommands.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    // The cleared structure supplies the terminating zero, so a name that fills sun_path
    // completely is refused. On Linux the field has 108 bytes, which allows 107 for the name.
    bool makeAddress (const juce::File& path, sockaddr_un& address)
    {
        const auto name = path.getFullPathName().toStdString();
        address = {};
        address.sun_family = AF_UNIX;

        if (name.empty() || name.size() >= sizeof (address.sun_path))
            return false;

        std::memcpy (address.sun_path, name.c_str(), name.size());
        return true;
    }

    juce::String systemError()
    {
        return std::strerror (errno);
    }
}

SimControlSocket::SimControlSocket (SimulatedKestrola& s, const juce::File& p)
    : sim (s), path (p)
{
    if (prepare() && ! watcher.start ([this] (auto& round) { return watch (round); }, [this] (auto& round) { return handle (round); }))
    {
        // prepare() has already begun listening, so the socket must be taken down again, or
        // clients could connect with no thread to answer them.
        error = "no thread could watch the socket";
        ::unlink (path.getFullPathName().toRawUTF8());
        listenFd.reset();
    }
}

SimControlSocket::~SimControlSocket()
{
    // The thread uses both clients and listenFd, so it has to end before either is taken apart.
    watcher.stop();
    clients.clear();

    // Without a listening socket, whatever is at the path may belong to another program and must
    // stay.
    if (listenFd.isValid())
    {
        listenFd.reset();
        ::unlink (path.getFullPathName().toRawUTF8());
    }
}

bool SimControlSocket::prepare()
{
    sockaddr_un address;
    const auto* name = path.getFullPathName().toRawUTF8();

    if (! makeAddress (path, address))
    {
        error = "the path is empty or too long for a socket";
        return false;
    }

    struct stat info {};

    // lstat() does not follow links, so a symbolic link counts as something other than a socket.
    if (::lstat (name, &info) == 0)
    {
        if (! S_ISSOCK (info.st_mode))
        {
            error = "it exists and is not a socket";
            return false;
        }

        const int probe = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool live = probe >= 0 && ::connect (probe, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
        // ECONNREFUSED marks a socket file without a listener; other errors, such as a lack of
        // permission, do not prove that. errno is read before close() can change it.
        const bool stale = ! live && errno == ECONNREFUSED;

        if (probe >= 0)
            ::close (probe);

        if (! stale)
        {
            error = live ? "another program listens there" : "the socket there cannot be checked";
            return false;
        }

        ::unlink (name);
    }

    listenFd.reset (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));

    if (! listenFd.isValid())
    {
        error = systemError();
        return false;
    }

    // Created closed to others from the start, not opened up and then narrowed.
    const auto previousMask = ::umask (0177);
    // The mask reduces 0777 to 0600 for the new file. It applies to the whole process, so it is
    // put back right after bind().
    const bool bound = ::bind (listenFd.get(), reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    ::umask (previousMask);

    if (! bound || ::chmod (name, 0600) != 0 || ::listen (listenFd.get(), maxClients) != 0
        || ::fcntl (listenFd.get(), F_SETFL, O_NONBLOCK) != 0)
    {
        // Taken before unlink() can change errno. The file is removed only if bind() created it.
        error = systemError();

        if (bound)
            ::unlink (name);

        listenFd.reset();
        return false;
    }

    return true;
}

bool SimControlSocket::watch (DescriptorWatcher::Round& round)
{
    const auto now = juce::Time::getMillisecondCounter();
    round.watch (listenFd.get(), POLLIN);

    for (auto& client : clients)
    {
        // Once answered, a client is no longer watched for input, so bytes it left unread cannot
        // keep waking the thread.
        round.watch (client.fd.get(), (short) (client.answered ? POLLOUT : POLLIN));
        round.waitAtMost ((int) (client.deadline - now));
    }

    return true;
}

bool SimControlSocket::handle (DescriptorWatcher::Round& round)
{
    // Place 0 is the listener. The count goes up even when a client is erased, because it follows
    // the sockets of this round and not the shrinking list.
    size_t place = 1;

    for (auto client = clients.begin(); client != clients.end(); ++place)
    {
        // The signed difference survives the wrap of the millisecond counter: with now at
        // 0xffffff00 and a deadline of 0x100 it is -512, so not yet expired.
        const bool expired = (int) (juce::Time::getMillisecondCounter() - client->deadline) >= 0;
        const auto ready = round.ready (place);

        if ((ready & (POLLIN | POLLHUP | POLLERR)) != 0 && ! client->answered)
            serveReadable (*client);

        if (client->answered && (ready & (POLLOUT | POLLHUP | POLLERR)) != 0)
        {
            // MSG_NOSIGNAL prevents the SIGPIPE that a departed client would otherwise raise. A
            // partial send leaves the rest for a later round.
            const auto sent = ::send (client->fd.get(), client->reply.data(), client->reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);

            if (sent > 0)
                client->reply.erase (0, (size_t) sent);
            else if (sent < 0 && errno != EAGAIN)
                client->reply.clear();
        }

        if (expired || (client->answered && client->reply.empty()))
            client = clients.erase (client);
        else
            ++client;
    }

    // Newcomers come last, since they have no place in this round and an eviction would shift the
    // places of the others.
    if ((round.ready (0) & POLLIN) != 0)
        acceptWaiting();

    return true;
}

void SimControlSocket::acceptWaiting()
{
    for (;;)
    {
        FileDescriptor accepted (::accept4 (listenFd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));

        if (! accepted.isValid())
            return;

        ucred peer {};
        socklen_t peerSize = sizeof (peer);

        if (::getsockopt (accepted.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::getuid())
            continue;

        // Full: the client that has waited longest without a whole line makes room. Clients that
        // connect and hold on can then only delay one that sends its line at once, never keep it out.
        if ((int) clients.size() >= maxClients)
        {
            const auto oldest = std::find_if (clients.begin(), clients.end(), [] (const Client& c) { return ! c.answered; });
            clients.erase (oldest != clients.end() ? oldest : clients.begin());
        }

        clients.push_back ({ std::move (accepted), juce::Time::getMillisecondCounter() + (juce::uint32) clientTimeoutMs, {}, {} });

        // Most clients send their line with the connection: answering it now keeps a burst of
        // newcomers from evicting it before the next look at the sockets.
        serveReadable (clients.back());
    }
}

// Makes one read of at most 512 bytes and appends it to what came before. Until there is a full
// line, an end or too many bytes, the client stays unanswered and a later round continues.
void SimControlSocket::serveReadable (Client& client)
{
    char buffer[512];
    const auto got = ::recv (client.fd.get(), buffer, sizeof (buffer), MSG_DONTWAIT);

    if (got < 0 && errno == EAGAIN)
        return;

    // A client may close its sending side and still wait for the reply, so a last line without a
    // newline is carried out too.
    const bool ended = got <= 0;

    if (got > 0)
        client.received.append (buffer, (size_t) got);

    const auto newline = client.received.find ('\n');

    const auto lineLength = newline == std::string::npos ? client.received.size() : newline;

    if (lineLength > (size_t) maxLineBytes)
    {
        client.reply = "error: command too long\n";
    }
    else if (newline != std::string::npos || (ended && ! client.received.empty()))
    {
        auto line = client.received.substr (0, newline);

        if (! line.empty() && line.back() == '\r')
            line.pop_back();

        // A zero byte would cut the text short, and the command carried out would differ from the
        // one sent.
        const bool readable = line.find ('\0') == std::string::npos && juce::CharPointer_UTF8::isValidString (line.data(), (int) line.size());
        client.reply = (readable ? runSimCommand (sim, juce::String::fromUTF8 (line.data(), (int) line.size()))
                                 : juce::String ("error: the command is not text")).toStdString() + "\n";
    }
    else if (! ended)
    {
        return;
    }

    // A client that ended without sending a byte gets here with an empty reply, which makes
    // handle() remove it.
    client.answered = true;
}
