#pragma once

#include <vector>

namespace ostra
{
// A delay of up to a fixed number of samples for up to two channels, with
// one write position shared by the channels. Each block is written before it
// is read, so a delay of 0 passes the block through.
class DelayLine
{
public:
    static constexpr int maxChannels = 2;

    // Allocates room for delays of up to `maxDelay` with blocks of up to
    // `maxBlock` samples, then clears.
    void prepare (int maxDelay, int maxBlock);
    void clear() noexcept;

    // Delays n samples of each of `numChannels` channels from `in` into
    // `out` (may be the same) by `delay` samples (kept within the prepared
    // range), then advances the write position by n.
    void process (const float* const* in, float* const* out, int numChannels, int n, int delay) noexcept;

private:
    std::vector<float> rings[maxChannels];
    int length = 0;
    int writePosition = 0;
};
} // namespace ostra
