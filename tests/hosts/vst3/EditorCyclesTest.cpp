// Opens and closes the plug-in's editor through the VST3 interface ten times,
// as a user does in a host, on an X display. Every opening must produce the
// editor at its design size; afterwards the host process must be back where
// it started: no extra threads or child processes (the web view runs in a
// helper process), no open files left behind, and no
// steady memory growth.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <iostream>

#include <unistd.h>

using namespace hosttest;

namespace
{
struct ProcessFootprint
{
    int files = 0, threads = 0, children = 0;
    long residentKiB = 0;
};

int countEntries (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles);
}

ProcessFootprint footprint()
{
    ProcessFootprint f;
    f.files = countEntries (juce::File ("/proc/self/fd"));
    f.threads = countEntries (juce::File ("/proc/self/task"));
    f.children = countChildProcesses();
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    f.residentKiB = status.fromFirstOccurrenceOf ("VmRSS:", false, false).trim().getLargeIntValue();
    return f;
}

// One opening: the editor inside a desktop window, shown long enough for
// the page to load, then closed the way a host closes it.
juce::Rectangle<int> openAndClose (juce::AudioPluginInstance& plugin, int showMs, const juce::File& screenshot)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return {};

    juce::DocumentWindow window ("QUENmire VST3", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (0, 0);
    window.setVisible (true);
    pumpMessages (showMs);

    const auto bounds = editor->getBounds();
    if (screenshot != juce::File())
    {
        screenshot.getParentDirectory().createDirectory();
        juce::ChildProcess shot;
        if (shot.start (juce::StringArray { "import", "-window", "root", screenshot.getFullPathName() }))
            shot.waitForProcessToFinish (20000);
    }

    window.setVisible (false);
    window.clearContentComponent();
    editor = nullptr;
    pumpMessages (300);
    return bounds;
}
} // namespace

TEST (Vst3Editor, OpensAndClosesTenTimesWithoutLeaking)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (run through scripts/xvfb-session)";

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    const auto artifacts = juce::SystemStats::getEnvironmentVariable ("QUENMIRE_ARTIFACTS", {});
    const juce::File shot = artifacts.isNotEmpty() ? juce::File (artifacts).getChildFile ("vst3-editor.png")
                                                   : juce::File();

    // The first opening loads the web engine and the plug-in's helper for
    // good; the footprint is taken after it.
    const auto first = openAndClose (*plugin, 4000, shot);
    EXPECT_EQ (first.getWidth(), 1220);
    EXPECT_EQ (first.getHeight(), 1008);
    pumpMessages (1000);
    const auto before = footprint();

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (i);
        const auto bounds = openAndClose (*plugin, 1500, {});
        EXPECT_EQ (bounds.getWidth(), 1220);
        EXPECT_EQ (bounds.getHeight(), 1008);
    }
    pumpMessages (2000);
    const auto after = footprint();

    std::cout << "footprint before/after ten openings: files " << before.files << "/" << after.files << ", threads "
              << before.threads << "/" << after.threads << ", child processes " << before.children << "/"
              << after.children << ", resident " << before.residentKiB << "/" << after.residentKiB << " KiB"
              << std::endl;
    // Each opening makes four pipe ends to the web engine's process (two
    // command channels and a thread wake-up pipe); closing must give them
    // all back (patches/juce/0002). Two spare for the framework's own.
    EXPECT_LE (after.files, before.files + 2);
    EXPECT_LE (after.threads, before.threads + 2);
    EXPECT_LE (after.children, before.children);
#if ! defined(__SANITIZE_ADDRESS__) // its quarantine keeps freed memory resident
    // An editor that leaked itself, its relays or its window would cost a few
    // MiB per opening; allow allocator noise well below that.
    EXPECT_LT (after.residentKiB - before.residentKiB, 10 * 1024);
#endif

    // The plug-in still processes after all that.
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (block, midi);
    EXPECT_EQ (plugin->getLatencySamples(), 186);
}
