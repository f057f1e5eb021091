#pragma once

namespace ostra
{
// Clip Target: steers an automatic drive (added to "clipDrive") so that the
// smoothed clip amount settles at the requested amount. Runs once per
// non-bypassed block, before the drive is set, on the clip readings of the
// previous block. (The drive learn sums the same readings on its own.)
class ClipTarget
{
public:
    struct Settings
    {
        bool on = false;          // "targetOn"
        float amountDb = 1.0f;    // "targetAmount"
        float speedPercent = 40;  // "targetSpeed"
        float maxDriveDb = 12.0f; // "targetMaxDrive"
    };

    void prepare (double sampleRate) noexcept;

    // Clears the smoothed clip amount and the automatic drive.
    void reset() noexcept;

    // One block of numSamples samples; clipLeftDb and clipRightDb are the
    // previous block's published clip readings. Returns the automatic drive
    // in dB.
    float process (float clipLeftDb, float clipRightDb, int numSamples, const Settings& settings) noexcept;

    float getAutomaticDrive() const noexcept { return automaticDrive; }
    float getSmoothedClip() const noexcept { return smoothedClip; }

private:
    double sampleRate = 44100.0;
    float smoothedClip = 0.0f;
    float automaticDrive = 0.0f;
};
} // namespace ostra
