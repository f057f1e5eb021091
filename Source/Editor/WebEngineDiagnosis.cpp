#include "Editor/WebEngineDiagnosis.h"

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace ostra
{
namespace
{
struct Library
{
    const char* name;
    const char* package; // the Debian package that provides it
};

// What the framework's Linux web view loads, by the versioned names of the
// run-time packages (the framework tries these first; the development
// packages' unversioned names are only its fallback), in the order a
// missing piece is best reported.
constexpr Library webEngineLibraries[] = {
    { "libwebkit2gtk-4.1.so.0", "libwebkit2gtk-4.1-0" },
    { "libjavascriptcoregtk-4.1.so.0", "libjavascriptcoregtk-4.1-0" },
    { "libsoup-3.0.so.0", "libsoup-3.0-0" },
    { "libgtk-3.so.0", "libgtk-3-0" },
    { "libglib-2.0.so.0", "libglib2.0-0" },
};

#if JUCE_LINUX || JUCE_BSD
// Loading is the one sure way to learn whether the dynamic linker finds a
// library. What loads stays loaded, as the framework keeps the libraries it
// loads: unloading GTK or WebKit again leaves their threads and exit
// handlers pointing into unmapped code.
bool canLoadLibrary (const char* name)
{
    if (auto* handle = dlopen (name, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE))
    {
        dlclose (handle);
        return true;
    }
    return false;
}

// Whether an X display can be opened, as the engine's process would open
// it: through libX11 and the DISPLAY variable it inherits.
bool canOpenDisplay()
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (x11 == nullptr)
        return false;

    using Open = void* (*) (const char*);
    using Close = int (*) (void*);
    const auto open = reinterpret_cast<Open> (dlsym (x11, "XOpenDisplay"));
    const auto close = reinterpret_cast<Close> (dlsym (x11, "XCloseDisplay"));
    bool opened = false;
    if (open != nullptr && close != nullptr)
        if (auto* display = open (nullptr))
        {
            opened = true;
            close (display);
        }
    dlclose (x11);
    return opened;
}
#endif
} // namespace

WebEngineSurroundings probeWebEngineSurroundings()
{
    WebEngineSurroundings surroundings;
#if JUCE_LINUX || JUCE_BSD
    surroundings.hasDisplay = canOpenDisplay();
    surroundings.canLoad = canLoadLibrary;
#endif
    return surroundings;
}

juce::String explainUnavailableWebEngine (const WebEngineSurroundings& surroundings, const juce::String& frameworkError)
{
    if (! surroundings.hasDisplay)
        return "The interface cannot be shown: there is no display (DISPLAY is not set, or its X server cannot be "
               "reached).";

    if (surroundings.canLoad != nullptr)
        for (const auto& library : webEngineLibraries)
            if (! surroundings.canLoad (library.name))
                return juce::String ("The interface cannot be shown: its web engine needs the package ")
                    + library.package + ", which is not installed.";

    if (frameworkError.containsIgnoreCase ("librar"))
        return "The interface cannot be shown: the WebKitGTK libraries of its web engine could not be loaded.";

    return "The interface cannot be shown: its web engine's process stopped; close and reopen this window to try "
           "again.";
}
} // namespace ostra
