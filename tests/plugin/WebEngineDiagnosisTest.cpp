#include "Editor/WebEngineDiagnosis.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// The sentence the editor shows when the web engine cannot start or its
// process stops: what is missing on this machine, as far as it can be told.
TEST (WebEngineDiagnosis, NamesTheDisplayOrTheFirstMissingPackage)
{
    struct Case
    {
        const char* what;
        bool hasDisplay;
        std::set<std::string> missing;
        const char* frameworkError;
        const char* sentence;
    };
    const Case cases[] = {
        { "no display, whatever else",
          false,
          { "libwebkit2gtk-4.1.so.0" },
          "its process ended",
          "The interface cannot be shown: there is no display (DISPLAY is not set, or its X server cannot be "
          "reached)." },
        { "no WebKitGTK",
          true,
          { "libwebkit2gtk-4.1.so.0", "libwebkit2gtk-4.1.so" },
          "its libraries could not be loaded",
          "The interface cannot be shown: its web engine needs the package libwebkit2gtk-4.1-0, which is not "
          "installed." },
        { "no GTK",
          true,
          { "libgtk-3.so.0", "libgtk-3.so" },
          "its libraries could not be loaded",
          "The interface cannot be shown: its web engine needs the package libgtk-3-0, which is not installed." },
        { "no libsoup",
          true,
          { "libsoup-3.0.so.0", "libsoup-3.0.so" },
          "its libraries could not be loaded",
          "The interface cannot be shown: its web engine needs the package libsoup-3.0-0, which is not installed." },
        // A machine with the run-time packages only: the framework opens
        // the versioned names, so a missing process is not a missing package.
        { "run-time packages only, the process stopped",
          true,
          { "libwebkit2gtk-4.1.so", "libgtk-3.so", "libglib-2.0.so" },
          "its process ended",
          "The interface cannot be shown: its web engine's process stopped; close and reopen this window to try "
          "again." },
        { "everything there but the libraries failed",
          true,
          {},
          "its libraries could not be loaded",
          "The interface cannot be shown: the WebKitGTK libraries of its web engine could not be loaded." },
        { "everything there, the process stopped",
          true,
          {},
          "its process ended",
          "The interface cannot be shown: its web engine's process stopped; close and reopen this window to try "
          "again." },
    };
    for (const auto& c : cases)
    {
        ostra::WebEngineSurroundings surroundings;
        surroundings.hasDisplay = c.hasDisplay;
        surroundings.canLoad = [&c] (const char* name) { return c.missing.count (name) == 0; };
        EXPECT_EQ (ostra::explainUnavailableWebEngine (surroundings, c.frameworkError), juce::String (c.sentence))
            << c.what;
    }
}

// On this machine (set up by the project's scripts) the probe finds the
// libraries the web engine needs, and none that does not exist.
TEST (WebEngineDiagnosis, ProbeLoadsWhatIsInstalledOnly)
{
    const auto surroundings = ostra::probeWebEngineSurroundings();
    ASSERT_NE (surroundings.canLoad, nullptr);
    EXPECT_TRUE (surroundings.canLoad ("libwebkit2gtk-4.1.so.0"));
    EXPECT_TRUE (surroundings.canLoad ("libgtk-3.so"));
    EXPECT_FALSE (surroundings.canLoad ("libquenmire-no-such-library.so.0"));
}
