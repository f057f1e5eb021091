#pragma once

#include "Processor/PluginProcessor.h"
#include "Session/PluginState.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

// One processor for the whole fuzzing run, with its user folder in a fresh
// temporary folder and an update address that nothing listens on.
struct FuzzProcessor
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quenmire-fuzz", "", false);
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

// Every parameter finite and inside its normalised range, the settings in
// theirs.
inline void checkProcessorIsSound (QuenmireAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const auto value = parameter->getValue();
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
        {
            std::fprintf (stderr, "parameter %s is %g\n", parameter->getName (64).toRawUTF8(), (double) value);
            std::abort();
        }
    }
    const auto& session = p.getSession();
    if (session.getUiScale() < 50 || session.getUiScale() > 200
        || (session.getAbSlot() != 0 && session.getAbSlot() != 1))
        std::abort();
}

// Whatever state the processor got into, its own blob must be accepted by
// its own restore, bring every parameter back as it was, and, once
// restored (a restore always ends on slot A, so a blob saved on B comes back
// with the letters exchanged), save to the same bytes again.
inline void checkStateRoundTrips (QuenmireAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());

    juce::MemoryBlock first;
    p.getStateInformation (first);
    if (! ostra::state::decode (first.getData(), (int) first.getSize()))
        std::abort();

    p.setStateInformation (first.getData(), (int) first.getSize());
    for (int i = 0; i < p.getParameters().size(); ++i)
        if (! juce::exactlyEqual (p.getParameters()[i]->getValue(), values[(size_t) i]))
        {
            std::fprintf (stderr, "parameter %d changed on a save and restore\n", i);
            std::abort();
        }

    juce::MemoryBlock second, third;
    p.getStateInformation (second);
    p.setStateInformation (second.getData(), (int) second.getSize());
    p.getStateInformation (third);
    if (third != second)
    {
        std::fprintf (stderr, "state changed on a save-restore-save round trip:\n%s\n---\n%s\n",
                      static_cast<const char*> (second.getData()) + 8, static_cast<const char*> (third.getData()) + 8);
        std::abort();
    }
}
