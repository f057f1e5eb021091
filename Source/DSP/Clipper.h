#pragma once

#include "DSP/Character.h"
#include "DSP/HalfBandKernels.h"

#include <array>
#include <cstdint>

namespace ostra
{
struct ClipBlockJob;

// The clipper for up to two channels: drive, character gain, chaos
// modulation, asymmetry and bias, the character curve scaled to the ceiling,
// harmonics, chaos bit reduction and DC removal. Runs at the working rate
// (base rate times the oversampling factor).
class Clipper
{
public:
    // Filled by the signal chain once per block; `drive` is updated per
    // base-rate sample by clipBlock.
    struct Settings
    {
        float ceiling = 1.0f;   // linear
        float drive = 1.0f;     // linear
        float softness = 0.0f;  // 0..1, the curves' shape
        float morph = 0.0f;     // 0..1
        float color = 0.0f;     // 0..1
        float asymmetry = 0.0f; // 0..1
        float harmonics = 0.0f; // 0..1
        float bias = 0.0f;      // -1..1
        float chaos = 0.0f;     // 0..1
    };

    // Picks the widest instruction set the processor runs for clipBlock.
    Clipper() noexcept;

    // Makes clipBlock use another instruction set (false, and no change,
    // when it is not available). Every set gives the same samples.
    bool useSimdPath (SimdPath path) noexcept;
    SimdPath getSimdPath() const noexcept { return simdPath; }

    // May allocate (it does not); sets the working rate to the base rate and
    // clears all state.
    void prepare (double sampleRate) noexcept;

    // Recomputes the rate-dependent coefficients when `rate` differs from the
    // rate they were computed for. Called when the oversampling factor changes.
    void setWorkingRate (double rate) noexcept;
    double getWorkingRate() const noexcept { return workingRate; }

    // Restores the initial modulation, random and DC state.
    void reset() noexcept;

    // One sample of one channel (0 or 1). Writes this sample's gain reduction
    // in dB (>= 0: driven over curve output, when lower) and, when drivenOut
    // is not null, the driven sample before shaping.
    float process (int channel, float x, const Settings& settings, float& grOut, float* drivenOut) noexcept;

    // Runs one block of up to two channels in place. factor is the oversampling
    // factor; driveRamp[j] is the drive gain for base-rate sample j, used in
    // place of settings.drive from sample index j * factor on.
    // stereoLink (0..1) makes the quieter channel follow the louder one's
    // reduction. grMaxPerChannel[ch] is raised to the block's gain reduction
    // in dB: its peak in over its peak out, per polarity, which for curves
    // that do not fold is its largest per-sample reduction and for folding
    // curves stays near the drive over the ceiling (never above 120 dB). The
    // caller clears it before.
    friend void clipBlock (Clipper& clipper, float* const* channels, int numChannels, int numSamples, int factor,
                           const Settings& settings, const float* driveRamp, float stereoLink,
                           float* grMaxPerChannel) noexcept;

private:
    struct Channel
    {
        float phase1 = 0.0f;
        float phase2 = 0.0f;
        float smoothedRandom = 0.0f;
        float heldRandom = 0.0f;
        int holdCountdown = 0;
        std::uint32_t seed = 0;
        float dcTracker = 0.0f;
    };

    // Output sample; writes the curve's output before the DC removal (what
    // the reduction is measured on) to curveOut.
    float processSample (Channel& ch, float x, const Settings& s, const Character::Shape& shape, bool leavesDc,
                         float& curveOut, float& drivenOut) noexcept;
    const Character::Shape& shapeFor (float softness) noexcept;
    // clipBlock's routine when chaos modulates the settings sample by sample.
    void clipBlockWithChaos (float* const* io, int numChannels, int numSamples, int factor, const Settings& settings,
                             const float* driveRamp, float stereoLink, float* grMaxPerChannel) noexcept;

    std::array<Channel, 2> channels {};
    double workingRate = 44100.0;
    double coefficientRate = 0.0;
    float dcCoefficient = 0.0f;
    float randomCoefficient = 0.0f;
    float phaseStep1 = 0.0f;
    float phaseStep2 = 0.0f;
    float cachedSoftness = 0.0f;
    Character::Shape cachedShape { 0.0f };
    SimdPath simdPath = SimdPath::portable;
    void (*blockKernel) (const ClipBlockJob&) noexcept = nullptr;
};

void clipBlock (Clipper& clipper, float* const* channels, int numChannels, int numSamples, int factor,
                const Clipper::Settings& settings, const float* driveRamp, float stereoLink,
                float* grMaxPerChannel) noexcept;
} // namespace ostra
