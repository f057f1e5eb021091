// Preloaded into a program (LD_PRELOAD), this makes the machine look like one
// with only the run-time packages installed: the unversioned library names
// that Debian ships only in the development packages (libgtk-3.so,
// libwebkit2gtk-4.1.so, ...) cannot be opened with dlopen, whatever the
// machine really has. Every dlopen of one of these libraries, versioned or
// not, is appended to the file named by QUENMIRE_DLOPEN_LOG as
//   "opened NAME" or "refused NAME"
// so the caller can tell that the guard was active and what it saw. Child
// processes inherit the preload and write to the same file.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{
// The libraries the web view opens at run time, by their unversioned names.
constexpr std::string_view watched[] {
    "libwebkit2gtk-4.1.so",
    "libjavascriptcoregtk-4.1.so",
    "libsoup-3.0.so",
    "libwebkit2gtk-4.0.so",
    "libjavascriptcoregtk-4.0.so",
    "libsoup-2.4.so",
    "libgtk-3.so",
    "libglib-2.0.so",
};

std::string_view baseName (const char* file)
{
    const char* slash = std::strrchr (file, '/');
    return slash != nullptr ? slash + 1 : file;
}

// Returns the watched library that `name` is, versioned or not.
const std::string_view* watchedLibrary (std::string_view name)
{
    for (const auto& library : watched)
        if (name.substr (0, library.size()) == library
            && (name.size() == library.size() || name[library.size()] == '.'))
            return &library;
    return nullptr;
}

void logLine (const char* verb, std::string_view name)
{
    const char* path = std::getenv ("QUENMIRE_DLOPEN_LOG");
    if (path == nullptr || *path == '\0')
        return;
    const int fd = ::open (path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char line[512];
    const auto verbLength = std::strlen (verb);
    const auto nameLength = std::min (name.size(), sizeof (line) - verbLength - 2);
    std::memcpy (line, verb, verbLength);
    line[verbLength] = ' ';
    std::memcpy (line + verbLength + 1, name.data(), nameLength);
    line[verbLength + 1 + nameLength] = '\n';
    [[maybe_unused]] const auto written = ::write (fd, line,
                                                   verbLength + nameLength + 2); // one write: lines never interleave
    ::close (fd);
}

using DlopenFunction = void* (*) (const char*, int);

DlopenFunction realDlopen()
{
    static const auto next = reinterpret_cast<DlopenFunction> (dlsym (RTLD_NEXT, "dlopen"));
    return next;
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) void* dlopen (const char* file, int mode)
{
    if (file != nullptr)
    {
        const auto name = baseName (file);
        if (const auto* library = watchedLibrary (name))
        {
            if (name.size() == library->size())
            {
                logLine ("refused", name);
                return nullptr;
            }
            void* handle = realDlopen() (file, mode);
            logLine (handle != nullptr ? "opened" : "missing", name);
            return handle;
        }
    }
    return realDlopen() (file, mode);
}
