#pragma once

#include "Processor/PluginProcessor.h"
#include "Session/PluginState.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

// One processor for the whole fuzzing run, with its user folder in a fresh
// temporary folder and an update address that nothing listens on.
struct FuzzProcessor
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("quenmire-fuzz", "", false);
    QuenmireAudioProcessor processor { options() };

    QuenmireAudioProcessor::Options options()
    {
        QuenmireAudioProcessor::Options o;
        o.userFolder = folder;
        o.updateBaseAddress = "http://127.0.0.1:9/api";
        return o;
    }

    static FuzzProcessor& get()
    {
        static FuzzProcessor instance;
        return instance;
    }
};

// Whatever state the processor got into, its own blob must be accepted by
// its own restore and must come back unchanged.
inline void checkStateRoundTrips (QuenmireAudioProcessor& p)
{
    juce::MemoryBlock first;
    p.getStateInformation (first);
    if (! ostra::state::decode (first.getData(), (int) first.getSize()))
        std::abort();

    p.setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    p.getStateInformation (second);
    if (second != first)
    {
        std::fprintf (stderr, "state changed on a save-restore-save round trip:\n%s\n---\n%s\n",
                      static_cast<const char*> (first.getData()) + 8, static_cast<const char*> (second.getData()) + 8);
        std::abort();
    }
}
