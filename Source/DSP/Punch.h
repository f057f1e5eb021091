#pragma once

#include <array>

namespace ostra
{
// Punch Memory: gives back part of the transients that clipping flattened.
// Envelope followers on the driven dry signal (before the clipper) and on
// the clipped signal; when the dry signal's fast envelope jumps above its
// slow one, the clipped signal's gain rises by up to what the clipper took
// (at most 4x). Runs at the base rate, after the clipper.
class Punch
{
public:
    struct Settings
    {
        float amount = 0.0f;     // 0..1; 0 when punch is off
        float threshold = 1.35f; // transient ratio where punch starts
        float attackHz = 1000.0f / 3.0f;
        float releaseHz = 1000.0f / 120.0f;
        float focusHz = 20.0f;
        bool monitor = false; // output only what punch adds

        // From the parameters: "punchOn", "punchAmount" (%), "punchSensitivity"
        // (%), "punchAttack" (ms), "punchRelease" (ms), "punchFocus" (Hz),
        // "punchMonitor".
        static Settings fromParameters (bool on, float amountPercent, float sensitivityPercent, float attackMs,
                                        float releaseMs, float focusHz, bool monitorOn) noexcept;
    };

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // clipped: the clipper's output, changed in place. detector: the driven
    // dry signal (same length). Up to two channels; a third and further
    // would share the second's state, so they are left alone.
    void process (float* const* clipped, const float* const* detector, int numChannels, int numSamples,
                  const Settings& settings) noexcept;

    float getGain (int channel) const noexcept { return channels[channel > 0 ? 1 : 0].gain; }

private:
    struct Channel
    {
        float focus = 0.0f;
        float fast = 0.0f;
        float slow = 0.0f;
        float output = 0.0f;
        float gain = 1.0f;
    };

    struct PairStep;

    std::array<Channel, 2> channels {};
    double sampleRate = 44100.0;
};
} // namespace ostra
