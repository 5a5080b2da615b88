#include "platform/linux/KernelFile.h"
#include "platform/linux/DriverText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** What read(2) gives until the end of the file: the reference the reader must agree with. */
    std::string readToEnd (const char* path)
    {
        const int fd = ::open (path, O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return {};

        std::string all;
        char chunk[512];

        for (ssize_t got; (got = ::read (fd, chunk, sizeof (chunk))) > 0;)
            all.append (chunk, (size_t) got);

        ::close (fd);
        return all;
    }

    std::string asString (const juce::MemoryBlock& bytes)
    {
        return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
    }

    off_t statSize (const char* path)
    {
        struct stat info {};
        return ::stat (path, &info) == 0 ? info.st_size : -1;
    }
}

// The machine's own kernel files, whose size as stat reports it is not what they hold: no file
// written by a test can stand in for them.
TEST (KernelFile, TheKernelsOwnFilesAreReadWhateverSizeStatReportsForThem)
{
    struct Case { const char* path; bool changesBetweenReads; };
    const Case cases[] {
        { "/proc/self/mountinfo", false },                // /proc: stat says 0 bytes
        { "/proc/version", false },
        { "/proc/self/status", true },                    // memory figures move between two reads
        { "/sys/devices/system/cpu/online", false },      // a sysfs text attribute: stat says a page
        { "/sys/devices/system/cpu/possible", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto expected = readToEnd (c.path);
        ASSERT_FALSE (expected.empty());
        EXPECT_NE (statSize (c.path), (off_t) expected.size()) << "no longer a file whose size stat misreports";

        const auto bytes = KernelFile::read (juce::File (c.path));
        ASSERT_TRUE (bytes.has_value());

        if (c.changesBetweenReads)
            EXPECT_EQ (asString (*bytes).substr (0, asString (*bytes).find ("\nUmask")),
                       expected.substr (0, expected.find ("\nUmask")));
        else
            EXPECT_EQ (asString (*bytes), expected);
    }

    EXPECT_TRUE (readDriverText (juce::File ("/proc/self/status")).startsWith ("Name:"));
}

TEST (KernelFile, AFileThatCannotBeReadOrGoesOnPastTheBoundGivesNothing)
{
    EXPECT_FALSE (KernelFile::read (juce::File ("/proc/self/no-such-file")).has_value());
    EXPECT_FALSE (KernelFile::read (juce::File()).has_value());
    EXPECT_FALSE (KernelFile::read (juce::File ("/proc/self")).has_value()) << "a folder";

    const auto whole = readToEnd ("/proc/self/mountinfo");
    ASSERT_GT (whole.size(), 8u);
    EXPECT_FALSE (KernelFile::read (juce::File ("/proc/self/mountinfo"), whole.size() - 1).has_value());

    // /dev/zero never ends: the bound is what stops the read.
    EXPECT_FALSE (KernelFile::read (juce::File ("/dev/zero")).has_value());
}

TEST (KernelFile, AFifoWithNothingWrittenDoesNotHoldTheReader)
{
    juce::TemporaryFile place;
    const auto path = place.getFile().getFullPathName();
    ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0);

    const auto bytes = KernelFile::read (place.getFile());
    ASSERT_TRUE (bytes.has_value());
    EXPECT_EQ (bytes->getSize(), 0u);
}
