#pragma once

#include <string>
#include <vector>

// Two-channel audio files through libsndfile, as planar float channels.
namespace lv2host
{
struct Audio
{
    double sampleRate = 44100.0;
    std::vector<std::vector<float>> channels; // always two

    int length() const { return channels.empty() ? 0 : (int) channels[0].size(); }
};

bool readAudio (const std::string& path, Audio& out);
bool writeFloatWav (const std::string& path, const Audio& audio);

// Runs `in` through an instance in blocks and returns the output with the
// reported latency taken off the front (the same length as `in`).
class Instance;
Audio renderAligned (Instance&, const Audio& in, int blockSize);
} // namespace lv2host
