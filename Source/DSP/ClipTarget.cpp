#include "DSP/ClipTarget.h"

#include <algorithm>
#include <cmath>

namespace ostra
{
void ClipTarget::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void ClipTarget::reset() noexcept
{
    smoothedClip = 0.0f;
    automaticDrive = 0.0f;
}

float ClipTarget::process (float clipLeftDb, float clipRightDb, int numSamples, const Settings& s) noexcept
{
    // A reading that is not a number counts as none, so that the smoothed
    // amount, and with it the drive, can never turn non-finite.
    const float larger = std::max (clipLeftDb, clipRightDb);
    const float clip = larger >= 0.0f ? std::min (larger, 1000.0f) : 0.0f;
    const float seconds = static_cast<float> (numSamples / sampleRate);

    smoothedClip += (clip - smoothedClip) * std::clamp (seconds, 0.0f, 1.0f);

    if (s.on)
    {
        const float error = s.amountDb - smoothedClip;
        if (std::fabs (error) > 0.25f)
        {
            const float rate = s.speedPercent < 0.0f ? 0.5f : 0.5f + 5.5f * std::min (s.speedPercent / 100.0f, 1.0f);
            const float step = rate * seconds;
            automaticDrive += std::clamp (error, -step, step);
        }
        automaticDrive = std::clamp (automaticDrive, 0.0f, std::max (s.maxDriveDb, 0.0f));
    }
    else
    {
        // Glide back to no extra drive at 6 dB per second.
        const float step = 6.0f * seconds;
        automaticDrive = automaticDrive > 0.0f ? std::max (0.0f, automaticDrive - step)
                                               : std::min (0.0f, automaticDrive + step);
    }
    return automaticDrive;
}
} // namespace ostra
