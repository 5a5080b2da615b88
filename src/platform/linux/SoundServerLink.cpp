#include "platform/linux/SoundServerLink.h"

#include <cstdlib>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>

namespace
{
    /** How often a socket that nobody answered on is tried again, and a standing connection looked at. */
    constexpr int retryMs = 1000;

    juce::String environment (const char* name)
    {
        const auto* value = std::getenv (name);
        return value != nullptr ? juce::String (value) : juce::String();
    }

    void drain (int fd)
    {
        char buffer[4096];

        while (::read (fd, buffer, sizeof (buffer)) > 0)
        {
        }
    }
}

SoundServerLink::SoundServerLink (std::vector<juce::File> socketFiles, Connection c)
    : sockets (std::move (socketFiles)), connection (std::move (c)),
      wakeFd (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

SoundServerLink::~SoundServerLink()
{
    letGo();

    if (thread.joinable())
        thread.join();
}

void SoundServerLink::want()
{
    const std::scoped_lock guard (lock);

    if (wanted)
        return;

    wanted = true;

    if (running)
        return;

    // A thread that was let go and has said it ends is past its last use of anything here.
    if (thread.joinable())
        thread.join();

    running = true;
    thread = std::thread ([this] { run(); });
}

void SoundServerLink::letGo()
{
    {
        const std::scoped_lock guard (lock);
        wanted = false;
    }

    lost();
}

void SoundServerLink::lost()
{
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (wakeFd.get(), &one, sizeof (one));
}

bool SoundServerLink::isOpen() const
{
    const std::scoped_lock guard (lock);
    return open;
}

void SoundServerLink::setOpen (bool now)
{
    const std::scoped_lock guard (lock);
    open = now;
}

void SoundServerLink::run()
{
    juce::Thread::setCurrentThreadName ("kestrola-server-link");
    const FileDescriptor watch (::inotify_init1 (IN_CLOEXEC | IN_NONBLOCK));
    bool connected = false;

    for (;;)
    {
        bool keep;

        {
            const std::scoped_lock guard (lock);
            keep = wanted;

            if (! keep && ! connected)
            {
                running = false;
                return;
            }
        }

        if (connected && (! keep || ! connection.holds()))
        {
            setOpen (false);
            connection.close();
            connected = false;
            continue;
        }

        if (! connected)
        {
            // Watched before trying, so that a socket made while the attempt fails is seen.
            if (watch.isValid())
                watchFolders (watch.get());

            connected = connection.open();
            setOpen (connected);

            if (connected)
                continue;

            // A failed attempt may say so through lost(): that is no news. Being let go
            // meanwhile is, and the wanted flag keeps it.
            drain (wakeFd.get());
            const std::scoped_lock guard (lock);

            if (! wanted)
                continue;
        }

        // A standing connection says when it breaks; the look each second is for a break that
        // went unsaid. With no socket at all, only a socket that appears is worth a try.
        const auto timeout = connected || ! watch.isValid() || anySocketThere() ? retryMs : -1;
        pollfd waits[] { { wakeFd.get(), POLLIN, 0 }, { watch.get(), POLLIN, 0 } };
        ::poll (waits, watch.isValid() ? 2 : 1, timeout);
        drain (wakeFd.get());

        if (watch.isValid())
            drain (watch.get());
    }
}

void SoundServerLink::watchFolders (int inotifyFd) const
{
    for (const auto& socket : sockets)
    {
        // The folder may come later (PulseAudio makes its own in the runtime folder): its parent
        // tells when it does. Watching a folder again changes nothing.
        for (auto folder = socket.getParentDirectory(); folder.getFullPathName().length() > 1; folder = folder.getParentDirectory())
        {
            if (folder.isDirectory())
            {
                ::inotify_add_watch (inotifyFd, folder.getFullPathName().toRawUTF8(), IN_CREATE | IN_MOVED_TO);
                break;
            }
        }
    }
}

bool SoundServerLink::anySocketThere() const
{
    for (const auto& socket : sockets)
        if (socket == juce::File() || socket.exists())
            return true;

    return false;
}

juce::File SoundServerLink::pipeWireSocket (const juce::String& remote)
{
    auto name = remote.isNotEmpty() ? remote : environment ("PIPEWIRE_REMOTE");

    if (name.isEmpty())
        name = "pipewire-0";

    if (juce::File::isAbsolutePath (name))
        return juce::File (name);

    auto folder = environment ("PIPEWIRE_RUNTIME_DIR");

    if (folder.isEmpty())
        folder = environment ("XDG_RUNTIME_DIR");

    return folder.isNotEmpty() && juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile (name) : juce::File();
}

juce::File SoundServerLink::pulseAudioSocket (const juce::String& server)
{
    auto address = server.isNotEmpty() ? server : environment ("PULSE_SERVER");

    if (address.isNotEmpty())
    {
        // A list of addresses, or one over the network: no single socket to watch.
        const auto path = address.startsWith ("unix:") ? address.substring (5) : address;
        return ! path.containsAnyOf (" \t") && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    auto folder = environment ("PULSE_RUNTIME_PATH");

    if (folder.isEmpty() && environment ("XDG_RUNTIME_DIR").isNotEmpty())
        folder = environment ("XDG_RUNTIME_DIR") + "/pulse";

    return folder.isNotEmpty() && juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile ("native") : juce::File();
}
