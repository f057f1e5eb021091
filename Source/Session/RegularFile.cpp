#include "Session/RegularFile.h"

#if ! JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ostra
{
#if JUCE_WINDOWS
// Named pipes and devices do not live among ordinary files on Windows.
bool isRegularFile (const juce::File& file)
{
    return file.existsAsFile();
}

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, std::size_t maxBytes)
{
    if (! file.existsAsFile() || file.getSize() > (juce::int64) maxBytes)
        return std::nullopt;
    juce::MemoryBlock content;
    if (! file.loadFileAsData (content) || content.getSize() > maxBytes)
        return std::nullopt;
    return content;
}
#else
namespace
{
// Closes a descriptor when it goes out of scope.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
};
} // namespace

bool isRegularFile (const juce::File& file)
{
    struct stat info
    {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, std::size_t maxBytes)
{
    // Non-blocking, so that opening a FIFO with no writer returns at once;
    // the descriptor's own type decides, so a file swapped for something
    // else between a check and the opening is still caught.
    Descriptor d { ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) };
    struct stat info
    {};
    if (d.fd < 0 || ::fstat (d.fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0
        || (std::size_t) info.st_size > maxBytes)
        return std::nullopt;

    juce::MemoryBlock content ((std::size_t) info.st_size);
    std::size_t done = 0;
    while (done < content.getSize())
    {
        const auto n = ::read (d.fd, static_cast<char*> (content.getData()) + done, content.getSize() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the file shrank while it was read: take what is there
        done += (std::size_t) n;
    }
    content.setSize (done);
    return content;
}
#endif
} // namespace ostra
