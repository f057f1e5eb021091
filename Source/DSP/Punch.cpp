#include "DSP/Punch.h"

#include "DSP/OnePole.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define OSTRA_PUNCH_SSE2 1
#endif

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

#if OSTRA_PUNCH_SSE2
// Both channels of `step` at once in SSE2 lanes: the same operations in the
// same order, so the same samples bit for bit, in far fewer instructions.
// The followers of the detector (fast) and of the output share one
// register, [fast L, fast R, output L, output R], since they move alike.
struct Punch::PairStep
{
    float focusCoefficient, attack, release, fall, slowCoefficient, threshold, amount;
    bool focused, monitor;

    void run (std::array<Channel, 2>& state, const float* const* detector, float* const* clipped, int n) const noexcept
    {
        const __m128 largest = _mm_set1_ps (largestLevel);
        const __m128 signBit = _mm_set1_ps (-0.0f);
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 fc = _mm_set1_ps (focusCoefficient), sc = _mm_set1_ps (slowCoefficient);
        const __m128 up = _mm_set1_ps (attack), down = _mm_set1_ps (fall), back = _mm_set1_ps (release);

        const Channel& l = state[0];
        const Channel& r = state[1];
        __m128 focus = _mm_setr_ps (l.focus, r.focus, 0.0f, 0.0f);
        __m128 slow = _mm_setr_ps (l.slow, r.slow, 0.0f, 0.0f);
        __m128 followers = _mm_setr_ps (l.fast, r.fast, l.output, r.output);
        __m128 gain = _mm_setr_ps (l.gain, r.gain, 1.0f, 1.0f);

        const float* x0 = detector[0];
        const float* x1 = detector[1];
        float* y0 = clipped[0];
        float* y1 = clipped[1];
        // Without punch, a gain of exactly 1 stays 1 (1 + 0 * release) and
        // leaves the samples as they are: only the followers need to run.
        const bool passes = amount <= 0.0f && ! monitor && l.gain == 1.0f && r.gain == 1.0f;
        for (int i = 0; i < n; ++i)
        {
            const __m128 x = _mm_unpacklo_ps (_mm_load_ss (x0 + i), _mm_load_ss (x1 + i));
            // bounded (): NaN to 0, then limited to +-largest.
            const __m128 in =
                _mm_min_ps (_mm_max_ps (_mm_and_ps (x, _mm_cmpord_ps (x, x)), _mm_xor_ps (largest, signBit)), largest);
            focus = _mm_add_ps (focus, _mm_mul_ps (_mm_sub_ps (in, focus), fc));
            const __m128 v = _mm_andnot_ps (signBit, focused ? _mm_sub_ps (in, focus) : in);
            slow = _mm_add_ps (slow, _mm_mul_ps (_mm_sub_ps (v, slow), sc));

            const __m128 y = _mm_unpacklo_ps (_mm_load_ss (y0 + i), _mm_load_ss (y1 + i));
            // boundedMagnitude (): NaN to 0, then at most largest.
            const __m128 out = _mm_min_ps (_mm_and_ps (_mm_andnot_ps (signBit, y), _mm_cmpord_ps (y, y)), largest);
            const __m128 level = _mm_movelh_ps (v, out);
            const __m128 rising = _mm_cmpgt_ps (level, followers);
            const __m128 rate = _mm_or_ps (_mm_and_ps (rising, up), _mm_andnot_ps (rising, down));
            followers = _mm_add_ps (followers, _mm_mul_ps (_mm_sub_ps (level, followers), rate));
            if (passes)
                continue;

            if (amount > 0.0f)
            {
                // [loss L, loss R, transient ratio L, transient ratio R]
                const __m128 floor = _mm_set1_ps (0.000001f);
                const __m128 below = _mm_movelh_ps (_mm_movehl_ps (followers, followers), slow);
                const __m128 ratios = _mm_div_ps (_mm_movelh_ps (followers, followers), _mm_max_ps (below, floor));
                const __m128 excess = _mm_div_ps (_mm_sub_ps (_mm_movehl_ps (ratios, ratios), _mm_set1_ps (threshold)),
                                                  _mm_set1_ps (1.2f));
                const __m128 transient = _mm_mul_ps (_mm_min_ps (_mm_max_ps (excess, _mm_setzero_ps()), one),
                                                     _mm_set1_ps (amount));
                const __m128 target =
                    _mm_min_ps (_mm_max_ps (_mm_add_ps (one, _mm_mul_ps (transient, _mm_sub_ps (ratios, one))), one),
                                _mm_set1_ps (4.0f));
                const __m128 opening = _mm_cmplt_ps (gain, target);
                const __m128 speed = _mm_or_ps (_mm_and_ps (opening, up), _mm_andnot_ps (opening, back));
                gain = _mm_add_ps (gain, _mm_mul_ps (_mm_sub_ps (target, gain), speed));
            }
            else
            {
                gain = _mm_add_ps (gain, _mm_mul_ps (_mm_sub_ps (one, gain), back));
            }
            const __m128 scaled = _mm_mul_ps (y, monitor ? _mm_sub_ps (gain, one) : gain);
            _mm_store_ss (y0 + i, scaled);
            _mm_store_ss (y1 + i, _mm_shuffle_ps (scaled, scaled, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        alignas (16) float f[4], s[4], e[4], g[4];
        _mm_store_ps (f, focus);
        _mm_store_ps (s, slow);
        _mm_store_ps (e, followers);
        _mm_store_ps (g, gain);
        state[0] = { f[0], e[0], s[0], e[2], g[0] };
        state[1] = { f[1], e[1], s[1], e[3], g[1] };
    }
};
#endif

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
#if OSTRA_PUNCH_SSE2
        const PairStep pair { focusCoefficient, attack, release, fall,   slowCoefficient,
                              threshold,        amount, focused, monitor };
        pair.run (channels, detector, clipped, numSamples);
#else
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
#endif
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
