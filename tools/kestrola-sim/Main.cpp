// kestrola-sim: sends one command to a running panel's simulated microphone and prints the reply.

#include "platform/sim/SimControlSocket.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    constexpr int replyTimeoutSeconds = 5;

    int usage()
    {
        std::fprintf (stderr,
                      "usage: kestrola-sim [--socket PATH] [--serial SERIAL] COMMAND [ARGUMENT...]\n"
                      "  PATH defaults to $KESTROLA_SIM_SOCKET, as given to the panel.\n"
                      "  SERIAL names the microphone the command acts on (default: the first one).\n"
                      "  commands: plug | unplug | sleep | wake | get\n"
                      "            set in-volume L R | set out-volume L R | set in-mute 0|1 | set out-mute 0|1\n"
                      "            set playthru 0|1 | set rate HZ | set signal in|out L R | fail-usb STATUS\n");
        return 2;
    }

    // Call it straight after the failing system call, because the message is read from errno.
    // Returns 2, the same status as wrong usage.
    int fail (const std::string& path, const char* what)
    {
        std::fprintf (stderr, "kestrola-sim: %s %s: %s\n", what, path.c_str(), std::strerror (errno));
        return 2;
    }
}

// Exits with 0 for an accepted command, 1 when the panel's reply begins with "error:", and 2 when
// the usage is wrong or no complete reply came.
int main (int argc, char** argv)
{
    std::string path;
    std::string command;
    int first = 1;

    // The options are recognised only in this order, --socket before --serial, and a path given
    // here wins over the environment.
    if (argc > first + 1 && std::strcmp (argv[first], "--socket") == 0)
    {
        path = argv[first + 1];
        first += 2;
    }
    else if (const char* fromEnvironment = std::getenv ("KESTROLA_SIM_SOCKET"))
    {
        path = fromEnvironment;
    }

    if (argc > first + 1 && std::strcmp (argv[first], "--serial") == 0)
    {
        // Blanks separate the words of the command line, so a serial holding one would be read as
        // several words.
        if (std::strpbrk (argv[first + 1], " \t\n") != nullptr || argv[first + 1][0] == '\0')
            return usage();

        command = "mic " + std::string (argv[first + 1]) + " ";
        first += 2;
    }

    // Length of the prefix alone, to tell later whether a command followed: "--serial A1" gives
    // "mic A1 ", 7 characters, and a command still at 7 is refused.
    const auto chosen = command.size();

    for (int i = first; i < argc; ++i)
        command += (i > first ? " " : "") + std::string (argv[i]);

    // A newline ends the command, so one inside an argument would split it in two.
    if (path.empty() || command.size() == chosen || command.find ('\n') != std::string::npos
        || command.size() > (size_t) SimControlSocket::maxLineBytes)
        return usage();

    sockaddr_un address {};
    address.sun_family = AF_UNIX;

    // Refusing an equal length too leaves at least one of the zeroed bytes to end the path.
    if (path.size() >= sizeof (address.sun_path))
        return usage();

    std::memcpy (address.sun_path, path.c_str(), path.size());

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0 || ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
        return fail (path, "cannot reach");

    // Limits each single send or receive, not the whole exchange.
    const timeval timeout { replyTimeoutSeconds, 0 };
    ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
    ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));

    command += '\n';

    // MSG_NOSIGNAL turns a peer that has closed into an error return instead of a SIGPIPE that
    // would end the process.
    if (::send (fd, command.data(), command.size(), MSG_NOSIGNAL) != (ssize_t) command.size())
        return fail (path, "cannot send to");

    std::string reply;
    char buffer[4096];

    // A stream may deliver the reply in pieces, so they are gathered until the other side closes.
    for (;;)
    {
        const auto got = ::recv (fd, buffer, sizeof (buffer), 0);

        if (got < 0)
            return fail (path, "no reply from");

        if (got == 0)
            break;

        reply.append (buffer, (size_t) got);
    }

    ::close (fd);

    if (reply.empty() || reply.back() != '\n')
    {
        std::fprintf (stderr, "kestrola-sim: no complete reply from %s\n", path.c_str());
        return 2;
    }

    std::fputs (reply.c_str(), stdout);
    return reply.rfind ("error:", 0) == 0 ? 1 : 0;
}
