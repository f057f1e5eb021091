// The true-peak stage's 4x detector against the framework's own 4x FIR
// oversampler at maximum quality: the peaks it measures must be the peaks
// that oversampler would produce.

#include "DSP/HalfBandFilter.h"
#include "DSP/TruePeak.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using FrameworkOversampling = juce::dsp::Oversampling<float>;

TEST (TruePeakDetector, MatchesFrameworkFourTimesOversampler)
{
    constexpr int maxBlock = 512;
    FrameworkOversampling reference (2, 2, FrameworkOversampling::filterHalfBandFIREquiripple, true, false);
    reference.initProcessing (maxBlock);
    ostra::FourTimesUpsampler detector;
    detector.prepare (2);

    EXPECT_DOUBLE_EQ (ostra::TruePeak::detectorLatency(), (double) reference.getLatencyInSamples());

    // Noise with loud spikes, in blocks of changing size (the detector takes
    // its input in pieces of its own; the results must not depend on them).
    std::mt19937 gen (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> input (2, maxBlock);
    std::vector<float> ours (4 * maxBlock);
    float largestDifference = 0.0f, largestOutput = 0.0f;
    int compared = 0;
    for (const int n : { 512, 1, 300, 512, 17, 257, 512, 64 })
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                input.setSample (ch, i, noise (gen) * (i % 97 == 0 ? 4.0f : 1.0f));

        juce::dsp::AudioBlock<float> block (input.getArrayOfWritePointers(), 2, (size_t) n);
        const auto up = reference.processSamplesUp (block);
        ASSERT_EQ (up.getNumSamples(), (size_t) (4 * n));

        for (int ch = 0; ch < 2; ++ch)
        {
            detector.process (ch, input.getReadPointer (ch), ours.data(), n);
            const float* theirs = up.getChannelPointer ((size_t) ch);
            for (int i = 0; i < 4 * n; ++i)
            {
                largestDifference = std::max (largestDifference, std::fabs (ours[(size_t) i] - theirs[i]));
                largestOutput = std::max (largestOutput, std::fabs (theirs[i]));
                ++compared;
            }
        }
    }
    EXPECT_EQ (compared, 2 * 4 * (512 * 3 + 1 + 300 + 17 + 257 + 64));
    EXPECT_GT (largestOutput, 1.0f); // the spikes came through
    EXPECT_LE (largestDifference, 1.0e-6f);
}
} // namespace
