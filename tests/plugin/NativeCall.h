#pragma once

#include "Editor/NativeFunctions.h"
#include "Processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>

// Calls one of the page's native functions on a processor as the page would,
// with a window of its own standing in for the editor; `completion` receives
// the answer, now or (learnBegin) later.
inline void callNative (QuenmireAudioProcessor& processor, const char* name, const juce::Array<juce::var>& args,
                        std::function<void (juce::var)> completion)
{
    juce::Component editor;
    auto table = ostra::makeNativeFunctions (processor, editor, std::make_shared<ostra::PageGuard>());
    int found = 0;
    for (auto& [id, function] : table)
        if (id.toString() == name)
        {
            ++found;
            function (args, completion);
        }
    EXPECT_EQ (found, 1) << name;
}

// The same for a native that answers at once: returns its answer.
inline juce::var callNative (QuenmireAudioProcessor& processor, const char* name,
                             const juce::Array<juce::var>& args = {})
{
    juce::var answer;
    int answers = 0;
    callNative (processor, name, args, [&] (juce::var result) {
        answer = result;
        ++answers;
    });
    EXPECT_EQ (answers, 1) << name;
    return answer;
}
