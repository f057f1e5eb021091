/*
 * Gives each test a processor built with isolatedOptions() and one shared empty MIDI buffer. Tests
 * set parameters with set, fix the layout and rate with prepare, then push audio through render.
 * Every call works on the same processor, so its state carries over from one call to the next.
 */
#pragma once

#include "IsolatedOptions.h"
#include "Processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>

// A prepared processor and helpers to set parameters and run audio through it.
class ProcessorFixture : public testing::Test
{
protected:
    QuenmireAudioProcessor processor { isolatedOptions() };
    juce::MidiBuffer midi;

    // Takes the value in the parameter's own units and converts it to 0..1 before notifying. A
    // missing id fails the ASSERT, which returns only from this helper, not from the calling test.
    void set (const char* id, float value)
    {
        auto* p = processor.getParameterStore().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void prepare (double rate = 44100.0, int block = 512, int channels = 2)
    {
        // The same channel set goes on both buses, so the layout is always an equal mono or stereo
        // pair. The housekeeping tick then runs the timer-side work once after preparation.
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (rate, block);
        processor.housekeepingTick();
    }

    // Runs `input` (channels x samples) through the processor in blocks and
    // returns the output.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int blockSize = 512)
    {
        juce::AudioBuffer<float> out (input);
        for (int start = 0; start < out.getNumSamples(); start += blockSize)
        {
            // The last block is shorter when the length is not a multiple of blockSize. For
            // example, 1000 samples in blocks of 512 give 512 and then 488.
            const int n = std::min (blockSize, out.getNumSamples() - start);
            // A view that aliases out, so processBlock writes its result in place into the copy
            // that is returned.
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
            processor.processBlock (block, midi);
        }
        return out;
    }

    static juce::AudioBuffer<float> makeSignal (int channels, int samples, const std::function<float (int, int)>& f)
    {
        juce::AudioBuffer<float> b (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i, f (ch, i));
        return b;
    }
};
