#pragma once

#include <unistd.h>

/** A descriptor with one owner, closed when the owner lets go of it. Moving hands it on. */
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor (int fd) noexcept : descriptor (fd) {}
    ~FileDescriptor() { reset(); }

    FileDescriptor (FileDescriptor&& other) noexcept : descriptor (other.release()) {}

    FileDescriptor& operator= (FileDescriptor&& other) noexcept
    {
        if (this != &other)
            reset (other.release());

        return *this;
    }

    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;

    int get() const noexcept            { return descriptor; }
    bool isValid() const noexcept       { return descriptor >= 0; }

    /** Gives the descriptor up without closing it. */
    int release() noexcept
    {
        const auto fd = descriptor;
        descriptor = -1;
        return fd;
    }

    /** Closes the descriptor held, if any, and holds fd instead. */
    void reset (int fd = -1) noexcept
    {
        if (descriptor >= 0)
            ::close (descriptor);

        descriptor = fd;
    }

private:
    int descriptor = -1;
};
