#include "platform/linux/KernelFile.h"

#include "platform/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::optional<juce::MemoryBlock> KernelFile::read (const juce::File& file, size_t maxBytes)
{
    if (file == juce::File())
        return std::nullopt;

    // O_NONBLOCK: a path that turns out to be a FIFO must not hold the caller; the kernel's own
    // files never block.
    const FileDescriptor fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));

    if (! fd.isValid())
        return std::nullopt;

    juce::MemoryBlock bytes;
    char chunk[4096];

    for (;;)
    {
        const auto got = ::read (fd.get(), chunk, sizeof (chunk));

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            return std::nullopt;
        }

        if (got == 0)
            return bytes;

        if (bytes.getSize() + (size_t) got > maxBytes)
            return std::nullopt;

        bytes.append (chunk, (size_t) got);
    }
}
