#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loading the built VST3 bundle through the framework's own VST3 hosting,
// the way a JUCE-based host does, and reading the plug-in's document out of
// the state blob that the host interface hands back.
namespace hosttest
{
// The bundle under test: QUENMIRE_VST3 in the environment, else the build's.
juce::File bundleUnderTest();

// A fresh instance, prepared for the rate and block size. Fails the calling
// test (and returns null) when the bundle does not load. The instance starts
// with the plug-in's update check off, so no test reaches for the network.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 44100.0, int blockSize = 512);

// The plug-in's own XML document inside a host state blob (the framework's
// "VST3PluginState" wrapper around the component state), or null.
std::unique_ptr<juce::XmlElement> pluginDocument (const juce::MemoryBlock& hostState);

// The host state blob with the plug-in's document replaced by `document`;
// everything else in the component state (the wrapper's trailer) is kept.
juce::MemoryBlock withPluginDocument (const juce::MemoryBlock& hostState, const juce::XmlElement& document);

// The hosted parameter with the given host name and position in the list.
juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance&, int index);

// Sets a parameter from its plain value, through the host's normalised range.
void setPlain (juce::AudioPluginInstance&, int index, float plainValue);

// Child processes of this process (zombies included): the web view runs
// its engine in one.
int countChildProcesses();

// Runs the message loop for a while (the editor and parameter traffic need it).
void pumpMessages (int milliseconds);
} // namespace hosttest
