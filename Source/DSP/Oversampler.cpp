#include "DSP/Oversampler.h"

#include "DSP/HalfBandFilter.h"

#include <algorithm>

namespace ostra
{
namespace
{
// Inputs taken per chunk at each stage's lower rate: the rings hold one chunk
// plus one window, small enough to stay in the first-level cache.
constexpr int chunkLength = 256;

// Room past each ring for the loops' reads beyond the last window.
constexpr int readingRoom = 16;

// The distinct non-zero taps of a half-band design of order 4n + 2: the even
// taps of its first half (n + 1 of them), each times `scale`.
std::vector<float> distinctTaps (const std::vector<float>& design, float scale)
{
    std::vector<float> taps;
    const int half = static_cast<int> (design.size()) / 2;
    for (int k = 0; k < half; k += 2)
        taps.push_back (design[static_cast<size_t> (k)] * scale);
    return taps;
}

int ringLengthFor (const std::vector<float>& taps) noexcept
{
    // A window spans 2 * taps inputs; a chunk's outputs need that many minus
    // one older inputs besides the chunk itself.
    return chunkLength + 2 * static_cast<int> (taps.size()) - 1;
}

void advance (int& position, int count, int length) noexcept
{
    position += count;
    if (position >= length)
        position -= length;
}

// Writes count (at most length) inputs at position and again one length
// later, wrapping at the end of the ring.
void writeTwice (float* ring, int length, int& position, const float* in, int count) noexcept
{
    const int head = std::min (count, length - position);
    std::copy (in, in + head, ring + position);
    std::copy (in, in + head, ring + position + length);
    std::copy (in + head, in + count, ring);
    std::copy (in + head, in + count, ring + length);
    advance (position, count, length);
}

void deinterleave (const float* in, int count, float* even, float* odd) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        even[i] = in[2 * i];
        odd[i] = in[2 * i + 1];
    }
}

// The same for pairs of inputs: the even ones to one ring, the odd ones to
// the other.
void writeTwiceDeinterleaved (float* even, float* odd, int length, int& position, const float* in, int count) noexcept
{
    const int head = std::min (count, length - position);
    deinterleave (in, head, even + position, odd + position);
    deinterleave (in + 2 * head, count - head, even, odd);
    std::copy (even + position, even + position + head, even + position + length);
    std::copy (odd + position, odd + position + head, odd + position + length);
    std::copy (even, even + count - head, even + length);
    std::copy (odd, odd + count - head, odd + length);
    advance (position, count, length);
}

// Where the window of the input about to be written at `position` starts.
int windowStart (int position, int windowLength, int ringLength) noexcept
{
    const int start = position - (windowLength - 1);
    return start < 0 ? start + ringLength : start;
}
} // namespace

void Oversampler::prepare (int newNumStages, int newNumChannels, int newMaximumBlock)
{
    numStages = std::clamp (newNumStages, 1, maxStages);
    numChannels = std::clamp (newNumChannels, 1, maxChannels);
    maximumBlock = std::max (newMaximumBlock, 1);

    // The latency adds up in float, as the framework's does.
    float total = 0.0f;
    for (int s = 0; s < numStages; ++s)
    {
        auto& stage = stages[static_cast<size_t> (s)];
        const auto design = frameworkStageDesign (s);
        const auto up = designHalfBandEquiripple (design.widthUp, design.stopUp);
        const auto down = designHalfBandEquiripple (design.widthDown, design.stopDown);

        // The up filter's centre tap is exactly 1/2: with the gain of 2 its
        // phase passes the input through, delayed.
        stage.upTaps = distinctTaps (up, 2.0f);
        stage.downTaps = distinctTaps (down, 1.0f);
        stage.downCentre = down[down.size() / 2];
        stage.upRingLength = ringLengthFor (stage.upTaps);
        stage.downRingLength = ringLengthFor (stage.downTaps);

        const auto upRing = static_cast<size_t> (2 * stage.upRingLength + readingRoom);
        const auto downRing = static_cast<size_t> (2 * stage.downRingLength + readingRoom);
        for (int ch = 0; ch < maxChannels; ++ch)
        {
            auto& channel = stage.channels[static_cast<size_t> (ch)];
            const bool used = ch < numChannels;
            channel.upRing.assign (used ? upRing : 0, 0.0f);
            channel.downEvenRing.assign (used ? downRing : 0, 0.0f);
            channel.downOddRing.assign (used ? downRing : 0, 0.0f);
            channel.output.assign (used ? static_cast<size_t> (maximumBlock) << (s + 1) : 0, 0.0f);
        }

        const auto stageLatency =
            static_cast<float> (static_cast<int> (up.size()) - 1 + static_cast<int> (down.size()) - 1) * 0.5f;
        total += stageLatency / static_cast<float> (1 << (s + 1));
    }
    latency = static_cast<double> (total);

    for (int ch = 0; ch < maxChannels; ++ch)
        result[static_cast<size_t> (ch)] = ch < numChannels
            ? stages[static_cast<size_t> (numStages - 1)].channels[static_cast<size_t> (ch)].output.data()
            : nullptr;

    simdPath = widestSimdPath();
    kernels = &halfBandKernels (simdPath);
    reset();
}

void Oversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        for (auto& channel : stage.channels)
        {
            std::fill (channel.upRing.begin(), channel.upRing.end(), 0.0f);
            std::fill (channel.downEvenRing.begin(), channel.downEvenRing.end(), 0.0f);
            std::fill (channel.downOddRing.begin(), channel.downOddRing.end(), 0.0f);
            std::fill (channel.output.begin(), channel.output.end(), 0.0f);
            channel.upPosition = 0;
            channel.downPosition = 0;
        }
    }
}

bool Oversampler::useSimdPath (SimdPath path) noexcept
{
    if (! isSimdPathAvailable (path))
        return false;
    simdPath = path;
    kernels = &halfBandKernels (path);
    return true;
}

const std::array<float*, Oversampler::maxChannels>& Oversampler::upsample (const float* const* input,
                                                                           int numChannelsToUse,
                                                                           int numSamples) noexcept
{
    if (kernels == nullptr)
        return result;

    const int channelCount = std::min (numChannelsToUse, numChannels);
    const int count = std::clamp (numSamples, 0, maximumBlock);
    for (int ch = 0; ch < channelCount; ++ch)
    {
        const float* in = input[ch];
        int numIn = count;
        for (int s = 0; s < numStages; ++s)
        {
            auto& stage = stages[static_cast<size_t> (s)];
            auto& channel = stage.channels[static_cast<size_t> (ch)];
            upStage (stage, channel, in, channel.output.data(), numIn);
            in = channel.output.data();
            numIn *= 2;
        }
    }
    return result;
}

void Oversampler::downsample (float* const* output, int numChannelsToUse, int numSamples) noexcept
{
    if (kernels == nullptr)
        return;

    const int channelCount = std::min (numChannelsToUse, numChannels);
    const int count = std::clamp (numSamples, 0, maximumBlock);
    for (int ch = 0; ch < channelCount; ++ch)
    {
        for (int s = numStages - 1; s >= 0; --s)
        {
            auto& stage = stages[static_cast<size_t> (s)];
            auto& channel = stage.channels[static_cast<size_t> (ch)];
            float* out = s > 0 ? stages[static_cast<size_t> (s - 1)].channels[static_cast<size_t> (ch)].output.data()
                               : output[ch];
            downStage (stage, channel, channel.output.data(), out, count << s);
        }
    }
}

void Oversampler::upStage (Stage& stage, Stage::Channel& channel, const float* in, float* out, int numIn) const noexcept
{
    const int numTaps = static_cast<int> (stage.upTaps.size());
    float* ring = channel.upRing.data();
    for (int start = 0; start < numIn; start += chunkLength)
    {
        const int count = std::min (chunkLength, numIn - start);
        const int first = windowStart (channel.upPosition, 2 * numTaps, stage.upRingLength);
        writeTwice (ring, stage.upRingLength, channel.upPosition, in + start, count);
        kernels->up (ring + first, stage.upTaps.data(), numTaps, count, out + 2 * start);
    }
}

void Oversampler::downStage (Stage& stage, Stage::Channel& channel, const float* in, float* out,
                             int numOut) const noexcept
{
    // Output j sums the even inputs of its window through the filter's
    // outer taps and adds the odd input numTaps - 1 inputs back through the
    // centre tap.
    const int numTaps = static_cast<int> (stage.downTaps.size());
    float* even = channel.downEvenRing.data();
    float* odd = channel.downOddRing.data();
    for (int start = 0; start < numOut; start += chunkLength)
    {
        const int count = std::min (chunkLength, numOut - start);
        const int first = windowStart (channel.downPosition, 2 * numTaps, stage.downRingLength);
        writeTwiceDeinterleaved (even, odd, stage.downRingLength, channel.downPosition, in + 2 * start, count);
        kernels->down (even + first, odd + first + numTaps - 1, stage.downTaps.data(), numTaps, stage.downCentre, count,
                       out + start);
    }
}
} // namespace ostra
