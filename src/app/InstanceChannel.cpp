#include "app/InstanceChannel.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    // The listener serves one client at a time, so a client that hangs holds it only this long;
    // a second start waits longer than that for its acknowledgement.
    constexpr int receiveTimeoutMs = 1000;
    constexpr int replyTimeoutMs = 5000;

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
        timeval tv { milliseconds / 1000, (milliseconds % 1000) * 1000 };
        setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof (tv));
        setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof (tv));
    }

    bool sendAll (int fd, const void* data, size_t size)
    {
        auto* bytes = static_cast<const char*> (data);

        while (size > 0)
        {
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

        if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
        {
            ::close (fd);
            return -1;
        }

        return fd;
    }

    /** A folder only this user can use: the runtime directory when it is there, else a private
        folder under /tmp that must belong to us and be closed to others. */
    juce::File privateRuntimeFolder()
    {
        const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

        if (runtime.isNotEmpty() && juce::File::isAbsolutePath (runtime) && juce::File (runtime).isDirectory())
            return juce::File (runtime);

        const auto folder = juce::File ("/tmp").getChildFile ("kestrola-" + juce::String ((int) ::getuid()));
        ::mkdir (folder.getFullPathName().toRawUTF8(), 0700);

        struct stat info {};
        if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0
            || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
            return {};

        return folder;
    }
}

juce::File InstanceChannel::defaultSocketPath()
{
    const auto folder = privateRuntimeFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("kestrola-instance.socket");
}

bool InstanceChannel::becomeTheInstance (const juce::String& commandLine)
{
    const auto socketPath = defaultSocketPath();

    if (socketPath == juce::File())
        return true;

    const auto lockPath = socketPath.withFileExtension (".lock");
    const int lockFd = ::open (lockPath.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    // Two starts at the same moment: the one that loses the lock waits for the winner to listen.
    for (;;)
    {
        if (handOff (socketPath, commandLine))
        {
            if (lockFd >= 0)
                ::close (lockFd);

            return false;
        }

        if (lockFd < 0 || ::flock (lockFd, LOCK_EX | LOCK_NB) == 0)
            return true;   // the lock stays held, through its open descriptor, until the process ends

        if (juce::Time::getMillisecondCounter() > deadline)
            return true;

        juce::Thread::sleep (50);
    }
}

juce::String InstanceChannel::joinArguments (int argc, const char* const* argv)
{
    juce::String joined;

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

    const auto* utf8 = commandLine.toRawUTF8();
    const auto length = (uint32_t) juce::jmin ((size_t) maxMessageBytes, std::strlen (utf8));
    const uint8_t header[4] { (uint8_t) length, (uint8_t) (length >> 8), (uint8_t) (length >> 16), (uint8_t) (length >> 24) };

    char reply[3] {};
    const bool acknowledged = sendAll (fd, header, sizeof (header))
                              && sendAll (fd, utf8, length)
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
    if (::lstat (socketPath.getFullPathName().toRawUTF8(), &info) == 0)
    {
        if (! S_ISSOCK (info.st_mode))
            return;

        ::unlink (socketPath.getFullPathName().toRawUTF8());
    }

    listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (listenFd < 0)
        return;

    const auto previousMask = ::umask (0177);
    const bool bound = ::bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    ::umask (previousMask);

    if (! bound || ::listen (listenFd, 4) != 0 || ::pipe2 (wakeFds, O_CLOEXEC) != 0)
    {
        ::close (listenFd);
        listenFd = -1;
        return;
    }

    listener = std::thread ([this] { run(); });
}

InstanceChannel::~InstanceChannel()
{
    if (listener.joinable())
    {
        const char stop = 'x';
        [[maybe_unused]] const auto written = ::write (wakeFds[1], &stop, 1);
        listener.join();
    }

    if (listenFd >= 0)
    {
        ::close (listenFd);
        ::unlink (socketPath.getFullPathName().toRawUTF8());
    }

    for (auto fd : wakeFds)
        if (fd >= 0)
            ::close (fd);
}

void InstanceChannel::run()
{
    for (;;)
    {
        pollfd fds[2] { { listenFd, POLLIN, 0 }, { wakeFds[0], POLLIN, 0 } };

        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            return;
        }

        if (fds[1].revents != 0)
            return;

        if ((fds[0].revents & POLLIN) != 0)
        {
            const int client = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);

            if (client >= 0)
            {
                serve (client);
                ::close (client);
            }
        }
    }
}

void InstanceChannel::serve (int clientFd)
{
    ucred peer {};
    socklen_t peerSize = sizeof (peer);

    if (::getsockopt (clientFd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::getuid())
        return;

    setTimeouts (clientFd, receiveTimeoutMs);

    uint8_t header[4];

    if (! receiveAll (clientFd, header, sizeof (header)))
        return;

    const auto length = (uint32_t) header[0] | ((uint32_t) header[1] << 8)
                      | ((uint32_t) header[2] << 16) | ((uint32_t) header[3] << 24);

    if (length > (uint32_t) maxMessageBytes)
        return;

    juce::HeapBlock<char> text (length + 1, true);

    if (length > 0 && ! receiveAll (clientFd, text.get(), length))
        return;

    if (! juce::CharPointer_UTF8::isValidString (text.get(), (int) length))
        return;

    receiver (juce::String::fromUTF8 (text.get(), (int) length));
    sendAll (clientFd, "ok\n", 3);
}
