#pragma once

#include <atomic>

namespace ostra
{
// The values the audio thread publishes once per block for the editor.
// Levels in dB (floor -100), clip gain reduction in dB, loudness in LUFS
// (-200 while undefined).
struct PublishedMeters
{
    std::atomic<float> inL { -100.0f }, inR { -100.0f };
    std::atomic<float> outL { -100.0f }, outR { -100.0f };
    std::atomic<float> clipL { 0.0f }, clipR { 0.0f };
    std::atomic<float> waveIn { -100.0f }, waveOut { -100.0f };
    std::atomic<float> truePeak { -100.0f };
    std::atomic<float> lufsI { -200.0f }, lufsS { -200.0f }; // -200: undefined

    static void publish (std::atomic<float>& meter, float value) noexcept { meter.exchange (value); }

    // Back to the readings before the first block: a reset or a new
    // preparation starts the loudness measurement again, so its readouts
    // are undefined until it has measured anew.
    void resetLevels() noexcept
    {
        for (auto* m : { &inL, &inR, &outL, &outR, &waveIn, &waveOut, &truePeak })
            publish (*m, -100.0f);
        publish (clipL, 0.0f);
        publish (clipR, 0.0f);
        publish (lufsI, undefinedLoudness);
        publish (lufsS, undefinedLoudness);
    }

    static constexpr float undefinedLoudness = -200.0f;
};
} // namespace ostra
