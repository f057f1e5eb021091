#pragma once

#include <array>
#include <vector>

namespace ostra
{
// BS.1770 loudness of up to two channels (each weighted 1): K-weighting,
// 100 ms steps, 400 ms gating blocks with 75 % overlap, absolute gate at
// -70 LUFS, relative gate at -10 LU (evaluated on a histogram of 0.1 LU
// bins, so its cost per block does not grow with the programme's length).
// Integrated loudness since the last reset and short-term loudness over the
// last 3 s, both -200 while undefined. Only measures; all sums in double.
class Loudness
{
public:
    static constexpr float undefined = -200.0f;

    struct Biquad
    {
        double b0, b1, b2, a1, a2;
    };

    // The two K-weighting stages (high shelf, then high-pass) for a rate.
    static std::array<Biquad, 2> kWeighting (double sampleRate) noexcept;

    // Allocates; computes the filters and clears everything.
    void prepare (double sampleRate);
    void reset() noexcept;

    // Feeds a block and updates both read-outs.
    void process (const float* const* channels, int numChannels, int numSamples) noexcept;

    float getIntegrated() const noexcept { return integrated; }
    float getShortTerm() const noexcept { return shortTerm; }

private:
    static constexpr int maxChannels = 2;
    static constexpr int ringSize = 30; // 3 s of 100 ms steps
    static constexpr int numBins = 751; // -70 .. +5 LUFS in 0.1 LU

    struct FilterState
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    void filterAndSum (const float* x, int n, std::array<FilterState, 2>& state, double& sum) const noexcept;
    void filterAndSumPair (const float* left, const float* right, int n) noexcept;
    void completeStep() noexcept;
    void updateReadouts() noexcept;

    std::array<Biquad, 2> filters {};
    std::array<std::array<FilterState, 2>, maxChannels> states {};
    std::array<double, maxChannels> channelSums {};
    int stepLength = 4800;
    int stepPosition = 0;
    std::array<double, ringSize> stepPowers {};
    int ringPosition = 0;
    long long stepCount = 0;
    std::vector<long long> histogram;
    std::vector<double> binPowers; // the mean-square power each bin stands for
    double gatedSum = 0.0;
    long long gatedCount = 0;
    float integrated = undefined;
    float shortTerm = undefined;
};
} // namespace ostra
