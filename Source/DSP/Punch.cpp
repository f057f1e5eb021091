#include "DSP/Punch.h"

#include "DSP/OnePole.h"

#include <algorithm>
#include <cmath>

namespace ostra
{
namespace
{
// The detectors follow magnitudes up to this: far beyond any audio, far
// below where the ratios of envelopes could overflow. NaN counts as 0, so
// that no input can leave an envelope or the gain non-finite for good.
constexpr float largestLevel = 1.0e15f;

inline float boundedMagnitude (float x) noexcept
{
    const float m = std::fabs (x);
    return m <= largestLevel ? m : (m > largestLevel ? largestLevel : 0.0f);
}

inline float bounded (float x) noexcept
{
    return std::fabs (x) <= largestLevel ? x : (x > 0.0f ? largestLevel : (x < 0.0f ? -largestLevel : 0.0f));
}
} // namespace

Punch::Settings Punch::Settings::fromParameters (bool on, float amountPercent, float sensitivityPercent, float attackMs,
                                                 float releaseMs, float focusHz, bool monitorOn) noexcept
{
    Settings s;
    s.amount = on ? amountPercent / 100.0f : 0.0f;
    s.threshold = 1.6f - 0.5f * sensitivityPercent / 100.0f;
    s.attackHz = 1000.0f / std::max (attackMs, 0.05f);
    s.releaseHz = 1000.0f / std::max (releaseMs, 1.0f);
    s.focusHz = focusHz;
    s.monitor = on && monitorOn;
    return s;
}

void Punch::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void Punch::reset() noexcept
{
    channels = {};
}

void Punch::process (float* const* clipped, const float* const* detector, int numChannels, int numSamples,
                     const Settings& s) noexcept
{
    const int numCh = std::min (numChannels, 2);
    if (numCh <= 0 || numSamples <= 0)
        return;

    const float focusCoefficient = onePoleCoefficient (std::max (s.focusHz, 20.0f), sampleRate, true);
    const float attack = onePoleCoefficient (s.attackHz, sampleRate, true);
    const float release = onePoleCoefficient (s.releaseHz, sampleRate, true);
    const float fall = onePoleCoefficient (30.0, sampleRate, true);
    const float slowCoefficient = onePoleCoefficient (12.0, sampleRate, true);
    // At the bottom of its range the focus is off and the whole band counts.
    const bool focused = s.focusHz > 21.0f;
    const float amount = s.amount;

    const float threshold = s.threshold;
    const bool monitor = s.monitor;
    // One sample of one channel. The state is a local copy: the output
    // stores could alias it, which would keep it in memory.
    const auto step = [=] (Channel& st, float detected, float& sample) noexcept {
        const float in = bounded (detected);
        st.focus += (in - st.focus) * focusCoefficient;
        const float v = focused ? std::fabs (in - st.focus) : std::fabs (in);
        st.fast += (v - st.fast) * (v > st.fast ? attack : fall);
        st.slow += (v - st.slow) * slowCoefficient;
        const float out = boundedMagnitude (sample);
        st.output += (out - st.output) * (out > st.output ? attack : fall);

        if (amount > 0.0f)
        {
            // How much louder the dry transient is than what the clipper let through.
            const float loss = st.fast / std::max (st.output, 0.000001f);
            const float transient =
                std::clamp ((st.fast / std::max (st.slow, 0.000001f) - threshold) / 1.2f, 0.0f, 1.0f) * amount;
            const float target = std::clamp (1.0f + transient * (loss - 1.0f), 1.0f, 4.0f);
            st.gain += (target - st.gain) * (st.gain < target ? attack : release);
        }
        else
        {
            st.gain += (1.0f - st.gain) * release;
        }
        sample *= monitor ? st.gain - 1.0f : st.gain;
    };

    if (numCh == 2)
    {
        // Both channels side by side: two independent recurrences in one loop.
        Channel left = channels[0], right = channels[1];
        const float* x0 = detector[0];
        const float* x1 = detector[1];
        float* y0 = clipped[0];
        float* y1 = clipped[1];
        for (int i = 0; i < numSamples; ++i)
        {
            step (left, x0[i], y0[i]);
            step (right, x1[i], y1[i]);
        }
        channels[0] = left;
        channels[1] = right;
    }
    else
    {
        Channel st = channels[0];
        const float* x = detector[0];
        float* y = clipped[0];
        for (int i = 0; i < numSamples; ++i)
            step (st, x[i], y[i]);
        channels[0] = st;
    }
}
} // namespace ostra
