// The ceiling as a listener's meters see it: the whole processor at every
// oversampling factor, rate, ceiling and link, on material that clips hard,
// measured with instruments that share no code with the plug-in (a BS.1770
// 4x meter and a 16x band-limited reference from tests/support).

#include "ProcessorFixture.h"

#include "ReferenceTruePeak.h"
#include "TestMaterial.h"

#include <array>
#include <cstdio>
#include <string>

namespace
{
struct Material
{
    const char* name;
    float drive; // dB
    material::Stereo (*make) (double rate);
};

constexpr double seconds = 0.6;

const Material materials[] = {
    { "drums +6", 6.0f, [] (double rate) { return material::drums (rate, seconds); } },
    { "drums +12", 12.0f, [] (double rate) { return material::drums (rate, seconds); } },
    { "music +6", 6.0f, [] (double rate) { return material::musicLike (rate, seconds); } },
    { "music +12", 12.0f, [] (double rate) { return material::musicLike (rate, seconds); } },
    { "square 1k", 6.0f, [] (double rate) { return material::square (rate, seconds, 1000.0); } },
    { "square 5k", 6.0f, [] (double rate) { return material::square (rate, seconds, 5000.0); } },
    { "noise", 6.0f, [] (double rate) { return material::whiteNoise (rate, seconds, 0.5f); } },
    { "sweep", 6.0f, [] (double rate) { return material::sweep (rate, seconds); } },
};

constexpr std::array<double, 3> rates { 44100.0, 48000.0, 96000.0 };
constexpr std::array<float, 3> ceilings { -0.3f, -1.0f, -6.0f };
constexpr std::array<float, 2> outputGains { 0.0f, 6.0f };

struct Setting
{
    int oversampling;
    double rate;
    float ceiling, link, outGain;
};

// Every material with and without +6 dB output gain meets every
// oversampling factor once. Rate, ceiling and link turn with the case
// number so that each of their values meets each factor and each other
// (rate and ceiling differ by the factor, modulo 3; rate and link follow
// the same counter modulo 6).
std::vector<std::pair<int, Setting>> cases()
{
    std::vector<std::pair<int, Setting>> list;
    int m = 0;
    for (int materialIndex = 0; materialIndex < (int) std::size (materials); ++materialIndex)
        for (const float outGain : outputGains)
        {
            for (int os = 0; os <= 4; ++os)
                list.push_back ({ materialIndex,
                                  Setting { os, rates[(size_t) (m + os) % 3], ceilings[(size_t) (m + 2 * os) % 3],
                                            (m + os) % 2 == 0 ? 0.0f : 100.0f, outGain } });
            ++m;
        }
    return list;
}

struct Measured
{
    double bs1770 = 0.0, reference = 0.0, samplePeak = 0.0, meter = -100.0;
};

class TruePeakCeiling : public ProcessorFixture
{
protected:
    Measured run (const material::Stereo& input, const Setting& s, float drive, bool truePeakOn)
    {
        set ("clipDrive", drive);
        set ("clipCeiling", s.ceiling);
        set ("oversampling", (float) s.oversampling);
        set ("channelLink", s.link);
        set ("outGain", s.outGain);
        set ("truePeak", truePeakOn ? 1.0f : 0.0f);
        prepare (s.rate, 512);

        // The input, then silence for the latency and a little more, so that
        // everything comes out and the meter has seen it all.
        const int latency = processor.getLatencySamples();
        const int n = (int) input.size();
        juce::AudioBuffer<float> buffer (2, n + latency + 64);
        buffer.clear();
        buffer.copyFrom (0, 0, input.left.data(), n);
        buffer.copyFrom (1, 0, input.right.data(), n);

        Measured m;
        for (int start = 0; start < buffer.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start,
                                            std::min (512, buffer.getNumSamples() - start));
            processor.processBlock (block, midi);
            m.meter = std::max (m.meter, (double) processor.getMeters().truePeak.load());
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* y = buffer.getReadPointer (ch);
            const auto count = (std::size_t) buffer.getNumSamples();
            m.bs1770 = std::max (m.bs1770, reference::bs1770Peak (y, count));
            if (truePeakOn)
                m.reference = std::max (m.reference, reference::bandLimitedPeak (y, count, 16));
            m.samplePeak = std::max (m.samplePeak, (double) buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
        }
        return m;
    }
};
} // namespace

TEST_F (TruePeakCeiling, OutputTruePeakStaysUnderTheCeiling)
{
    double worstBs1770 = -100.0, worstReference = -100.0, worstMeterError = 0.0;
    for (const auto& [materialIndex, s] : cases())
    {
        const auto& mat = materials[materialIndex];
        const std::string name = std::string (mat.name) + (s.outGain > 0.0f ? " out+6" : "") + " os"
            + std::to_string (s.oversampling) + " " + std::to_string ((int) s.rate) + " ceiling "
            + std::to_string (s.ceiling) + " link " + std::to_string ((int) s.link);
        SCOPED_TRACE (name);
        const auto m = run (mat.make (s.rate), s, mat.drive, true);

        const double bs1770Over = reference::decibels (m.bs1770) - s.ceiling;
        const double referenceOver = reference::decibels (m.reference) - s.ceiling;
        const double meterError = m.meter - reference::decibels (m.bs1770);
        std::printf ("%-40s bs1770 %+6.3f  ref16 %+6.3f  meter %+6.3f (dB over the ceiling)\n", name.c_str(),
                     bs1770Over, referenceOver, m.meter - s.ceiling);
        worstBs1770 = std::max (worstBs1770, bs1770Over);
        worstReference = std::max (worstReference, referenceOver);
        worstMeterError = std::max (worstMeterError, std::fabs (meterError));

        EXPECT_LE (bs1770Over, 0.0);
        EXPECT_LE (referenceOver, 0.1);
        // Limited, not merely silenced: the peaks reach close to the ceiling.
        EXPECT_GT (referenceOver, -1.5);
        EXPECT_NEAR (m.meter, reference::decibels (m.bs1770), 0.1);
    }
    std::printf (
        "largest excess over the ceiling: BS.1770 4x %+.3f dB, 16x reference %+.3f dB; largest meter error %.3f dB\n",
        worstBs1770, worstReference, worstMeterError);
}

// With True Peak off the stage limits sample values: the gain alone keeps
// every sample under the ceiling (the final clamp only stands by), and the
// meter still reads the true peak that leaves, overs and all.
TEST_F (TruePeakCeiling, WithTruePeakOffTheSamplesStayUnderTheCeiling)
{
    double largestMeterError = 0.0;
    for (const auto& [materialIndex, s] : cases())
    {
        const auto& mat = materials[materialIndex];
        SCOPED_TRACE (std::string (mat.name) + (s.outGain > 0.0f ? " out+6" : "") + " os"
                      + std::to_string (s.oversampling) + " " + std::to_string ((int) s.rate) + " ceiling "
                      + std::to_string (s.ceiling));
        const auto m = run (mat.make (s.rate), s, mat.drive, false);
        const double ceiling = std::pow (10.0, s.ceiling / 20.0);
        EXPECT_LE (m.samplePeak, ceiling * (1.0 + 1e-6));
        EXPECT_GT (m.samplePeak, ceiling * 0.9);
        EXPECT_NEAR (m.meter, reference::decibels (m.bs1770), 0.1);
        largestMeterError = std::max (largestMeterError, std::fabs (m.meter - reference::decibels (m.bs1770)));
    }
    std::printf ("True Peak off: largest meter error %.4f dB\n", largestMeterError);
}

// Clipped without oversampling, a slow sweep's harmonics fold back and dwell
// for a while next to the Nyquist frequency, where the samples show them as
// a slow beat between the partial and its mirror image.
TEST_F (TruePeakCeiling, ASlowSweepClippedWithoutOversamplingStaysUnderTheCeiling)
{
    const Setting s { 0, 44100.0, -0.3f, 0.0f, 0.0f };
    const auto m = run (material::sweep (s.rate, 6.0, 0.9f), s, 6.0f, true);
    const double referenceOver = reference::decibels (m.reference) - s.ceiling;
    std::printf ("slow sweep, no oversampling: %+.3f dB over the ceiling on the 16x reference\n", referenceOver);
    EXPECT_LE (reference::decibels (m.bs1770) - s.ceiling, 0.0);
    EXPECT_LE (referenceOver, 0.1);
    EXPECT_GT (referenceOver, -1.0);
}
