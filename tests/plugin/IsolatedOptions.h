#pragma once

#include "Processor/PluginProcessor.h"

// Processor options for tests: user files in a scratch folder of this test
// run, and an update endpoint on a closed local port, so no test writes to
// the real documents folder or reaches out to the network.
inline QuenmireAudioProcessor::Options isolatedOptions()
{
    static const juce::File folder = [] {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("quenmire-tests-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                    + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
        f.createDirectory();
        return f;
    }();

    QuenmireAudioProcessor::Options options;
    options.userFolder = folder;
    options.updateBaseAddress = "http://127.0.0.1:9/api";
    options.updateTimeoutMs = 500;
    return options;
}
