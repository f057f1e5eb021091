#pragma once

#include "Processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

// A folder under the system's temporary folder, removed with everything in it.
struct TempFolder
{
    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quenmire-test", "", false);

    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};

// Options that keep a test away from the real documents folder and from any
// real host: a tick-started update check meets a closed local port.
inline QuenmireAudioProcessor::Options testOptions (const juce::File& userFolder)
{
    QuenmireAudioProcessor::Options options;
    options.userFolder = userFolder;
    options.updateBaseAddress = "http://127.0.0.1:9/api";
    options.updateTimeoutMs = 1000;
    return options;
}

inline float paramValue (QuenmireAudioProcessor& p, const juce::String& id)
{
    auto* param = p.getParameterStore().getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

inline void setParam (QuenmireAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.getParameterStore().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// One normalised reading of every parameter (`get`), in real units, in host order.
template <typename Reading>
std::vector<float> parameterValues (QuenmireAudioProcessor& p, Reading get)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values.push_back (ranged->convertFrom0to1 (get (*ranged)));
    return values;
}

// Every parameter's current value.
inline std::vector<float> allValues (QuenmireAudioProcessor& p)
{
    return parameterValues (p, [] (const juce::RangedAudioParameter& r) { return r.getValue(); });
}

// Every parameter's default value.
inline std::vector<float> defaultValues (QuenmireAudioProcessor& p)
{
    return parameterValues (p, [] (const juce::RangedAudioParameter& r) { return r.getDefaultValue(); });
}

inline juce::MemoryBlock stateOf (QuenmireAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

inline std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

// A processor with its user folder in a temporary folder of its own.
class StateFixture : public testing::Test
{
protected:
    TempFolder temp;
    std::unique_ptr<QuenmireAudioProcessor> processor = std::make_unique<QuenmireAudioProcessor> (
        testOptions (temp.folder));
    QuenmireAudioProcessor& p = *processor;
};
