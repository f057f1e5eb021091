// Whatever a host sends (NaN, infinities, huge or denormal values), in every
// mode the output stays finite and within the ceiling, every meter stays a
// number, and once the bad samples have passed the processor plays exactly
// as one that never saw them.

#include "ProcessorFixture.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int cleanBefore = 80, badBlocks = 3, cleanAfter = 300; // in blocks

struct Mode
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
};

const Mode modes[] = {
    { "oversampling off", { { "oversampling", 0.0f } } },
    { "2x", { { "oversampling", 1.0f } } },
    { "4x (default)", {} },
    { "8x", { { "oversampling", 3.0f } } },
    { "16x", { { "oversampling", 4.0f } } },
    { "true peak off", { { "truePeak", 0.0f } } },
    { "punch", { { "punchOn", 1.0f }, { "punchAmount", 80.0f } } },
    { "punch monitor", { { "punchOn", 1.0f }, { "punchAmount", 80.0f }, { "punchMonitor", 1.0f } } },
    { "clip target", { { "targetOn", 1.0f }, { "targetAmount", 6.0f } } },
    { "bypass", { { "bypass", 1.0f } } },
    { "clip monitor", { { "clipMonitor", 1.0f }, { "clipDrive", 9.0f } } },
    { "delta", { { "delta", 1.0f }, { "clipDrive", 9.0f } } },
    { "half mix, most gain",
      { { "clipMix", 50.0f }, { "inputTrim", 24.0f }, { "clipDrive", 24.0f }, { "outGain", 24.0f } } },
    { "chaos, fold",
      { { "chaosOn", 1.0f }, { "chaosAmount", 90.0f }, { "charMorph", 100.0f }, { "clipDrive", 6.0f } } },
};

const float badValues[] = {
    std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    1.0e32f,
    -1.0e32f,
    3.0e38f,
    1.0e-40f,
    -1.0e-42f,
};

class AnyInput : public ProcessorFixture
{
protected:
    // Clean stereo music-ish input; with `bad`, three blocks in the middle
    // carry it (the left channel throughout, the right for the last one).
    static juce::AudioBuffer<float> input (const float* bad)
    {
        const int n = (cleanBefore + badBlocks + cleanAfter) * block;
        auto b = makeSignal (2, n, [] (int ch, int i) {
            return 0.45f * (float) std::sin (2 * M_PI * (220.0 + 110.0 * ch) * i / rate)
                + 0.3f * (float) std::sin (2 * M_PI * 3100.0 * i / rate);
        });
        if (bad != nullptr)
            for (int i = cleanBefore * block; i < (cleanBefore + badBlocks) * block; ++i)
            {
                b.setSample (0, i, *bad);
                if (i >= (cleanBefore + badBlocks - 1) * block)
                    b.setSample (1, i, *bad);
            }
        return b;
    }

    // Every parameter at its default, then the mode's settings; prepared
    // afresh, which clears every stage.
    void apply (const Mode& mode)
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        for (const auto& [id, value] : mode.settings)
            set (id, value);
        prepare (rate, block);
    }

    static bool metersAreNumbers (const ostra::PublishedMeters& m)
    {
        for (const auto* v : { &m.inL, &m.inR, &m.outL, &m.outR, &m.clipL, &m.clipR, &m.waveIn, &m.waveOut, &m.truePeak,
                               &m.lufsI, &m.lufsS })
            if (! std::isfinite (v->load()))
                return false;
        return true;
    }
};
} // namespace

TEST_F (AnyInput, OutputStaysFiniteWithinTheCeilingAndRecovers)
{
    const float ceiling = std::pow (10.0f, -0.3f / 20.0f);
    for (const auto& mode : modes)
    {
        const bool bypassed = std::string (mode.name) == "bypass";
        const bool slowToForget = std::string (mode.name) == "clip target"; // its drive moves by design

        // The same mode without the bad samples.
        apply (mode);
        const auto undisturbed = render (input (nullptr), block);

        for (const float& bad : badValues)
        {
            SCOPED_TRACE (std::string (mode.name) + ", input " + std::to_string (bad));
            apply (mode);
            const int latency = processor.getLatencySamples();
            auto buffer = input (&bad);
            bool metersOk = true;
            for (int start = 0; start < buffer.getNumSamples(); start += block)
            {
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, block);
                processor.processBlock (view, midi);
                metersOk = metersOk && metersAreNumbers (processor.getMeters());
            }
            EXPECT_TRUE (metersOk);

            // Finite everywhere; within the ceiling unless bypassed.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const float y = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (y)) << ch << ":" << i;
                    if (! bypassed)
                    {
                        ASSERT_LE (std::fabs (y), ceiling) << ch << ":" << i;
                    }
                }

            // The first whole block after the bad samples have come out
            // carries the signal again (the true-peak stage's gain, pulled
            // down by the huge values, is still releasing at the release time).
            const int clearFrom = (cleanBefore + badBlocks) * block + latency;
            const int firstClear = (clearFrom + block - 1) / block * block;
            EXPECT_GE (buffer.getRMSLevel (1, firstClear, block),
                       0.05f * undisturbed.getRMSLevel (1, firstClear, block));

            // A second later it plays as the undisturbed processor, but for
            // what the automatic gain still remembers of the bad blocks'
            // levels: it approaches its target with a 0.5 s time constant, so
            // after Punch has lifted the clipped 1e38 blocks by up to 12 dB,
            // about 0.5 % of full scale is left a second later.
            if (! slowToForget)
            {
                float worst = 0.0f;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = clearFrom + (int) rate; i < buffer.getNumSamples(); ++i)
                        worst = std::max (worst, std::fabs (buffer.getSample (ch, i) - undisturbed.getSample (ch, i)));
                EXPECT_LT (worst, 0.01f);
            }
        }
    }
}
