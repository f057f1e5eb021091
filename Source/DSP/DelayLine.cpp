#include "DSP/DelayLine.h"

#include <algorithm>

namespace ostra
{
namespace
{
void copyIntoRing (const float* in, float* ring, int length, int position, int count) noexcept
{
    const int head = std::min (count, length - position);
    std::copy (in, in + head, ring + position);
    std::copy (in + head, in + count, ring);
}

void copyOutOfRing (const float* ring, int length, int position, float* out, int count) noexcept
{
    const int head = std::min (count, length - position);
    std::copy (ring + position, ring + position + head, out);
    std::copy (ring, ring + count - head, out + head);
}
} // namespace

void DelayLine::prepare (int maxDelay, int maxBlock)
{
    length = std::max (0, maxDelay) + std::max (1, maxBlock) + 1;
    for (auto& ring : rings)
        ring.assign (static_cast<size_t> (length), 0.0f);
    writePosition = 0;
}

void DelayLine::clear() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);
    writePosition = 0;
}

void DelayLine::process (const float* const* in, float* const* out, int numChannels, int n, int delay) noexcept
{
    const int channels = std::min (numChannels, maxChannels);
    if (length < 1)
    {
        for (int ch = 0; ch < channels; ++ch)
            if (out[ch] != in[ch])
                std::copy (in[ch], in[ch] + n, out[ch]);
        return;
    }

    delay = std::clamp (delay, 0, length - 1);
    // In pieces short enough that writing a whole piece into the ring never
    // overwrites a sample the piece still has to read (in and out may be the
    // same buffer): each piece goes in first, then comes out `delay` back.
    const int piece = length - delay;
    int position = writePosition;
    for (int start = 0; start < n; start += piece)
    {
        const int count = std::min (piece, n - start);
        int read = position - delay;
        if (read < 0)
            read += length;
        for (int ch = 0; ch < channels; ++ch)
        {
            float* ring = rings[ch].data();
            copyIntoRing (in[ch] + start, ring, length, position, count);
            copyOutOfRing (ring, length, read, out[ch] + start, count);
        }
        position = (position + count) % length;
    }
    writePosition = position;
}
} // namespace ostra
