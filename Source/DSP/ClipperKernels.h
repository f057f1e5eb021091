// The clipper's block routine without chaos in one build per instruction
// set, and the choice between them at run time.
#pragma once

#include "DSP/Character.h"
#include "DSP/Clipper.h"
#include "DSP/HalfBandKernels.h"

namespace ostra
{
// One call of clipBlock without chaos: its arguments, and the clipper's
// state it reads and moves on.
struct ClipBlockJob
{
    float* const* channels;
    int numChannels;
    int numSamples;
    int factor;
    const Clipper::Settings* settings;
    const Character::Shape* shape;
    const float* driveRamp;
    float stereoLink;
    float dcCoefficient;
    float* dcTrackers[2]; // per channel, updated
    float* gainReduction; // per channel in dB, raised
};

using ClipBlockKernel = void (*) (const ClipBlockJob&) noexcept;

// The routine for `path`: the baseline build for the portable and SSE2
// paths (and wherever a wider one is not available), the AVX2 build for
// the widest. All give the same samples.
ClipBlockKernel clipBlockKernel (SimdPath path) noexcept;

// One entry per build; nullptr where this build lacks it.
ClipBlockKernel baselineClipBlockKernel() noexcept;
ClipBlockKernel avx2ClipBlockKernel() noexcept;
} // namespace ostra
