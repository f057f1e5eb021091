#include "DSP/DelayLine.h"

#include <algorithm>

namespace ostra
{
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
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = in[ch];
        float* y = out[ch];
        float* ring = rings[ch].data();
        int write = writePosition;
        for (int i = 0; i < n; ++i)
        {
            ring[write] = x[i];
            int read = write - delay;
            if (read < 0)
                read += length;
            y[i] = ring[read];
            if (++write == length)
                write = 0;
        }
    }
    writePosition = (writePosition + n) % length;
}
} // namespace ostra
