#include "AudioFile.h"

#include "Lv2Host.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace lv2host
{
bool readAudio (const std::string& path, Audio& out)
{
    SF_INFO info {};
    SNDFILE* file = sf_open (path.c_str(), SFM_READ, &info);
    if (file == nullptr || info.channels < 1 || info.channels > 2)
    {
        if (file != nullptr)
            sf_close (file);
        return false;
    }
    std::vector<float> interleaved ((size_t) (info.frames * info.channels));
    const auto got = sf_readf_float (file, interleaved.data(), info.frames);
    sf_close (file);

    out.sampleRate = info.samplerate;
    out.channels.assign (2, std::vector<float> ((size_t) got));
    for (sf_count_t i = 0; i < got; ++i)
        for (int c = 0; c < 2; ++c)
            out.channels[(size_t) c][(size_t) i] =
                interleaved[(size_t) (i * info.channels + std::min (c, info.channels - 1))];
    return true;
}

bool writeFloatWav (const std::string& path, const Audio& audio)
{
    SF_INFO info {};
    info.samplerate = (int) audio.sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    std::vector<float> interleaved ((size_t) audio.length() * 2);
    for (int i = 0; i < audio.length(); ++i)
        for (int c = 0; c < 2; ++c)
            interleaved[(size_t) (2 * i + c)] = audio.channels[(size_t) c][(size_t) i];
    const auto written = sf_writef_float (file, interleaved.data(), audio.length());
    sf_close (file);
    return written == audio.length();
}

Audio renderAligned (Instance& instance, const Audio& in, int blockSize)
{
    // Feed the file and then silence until the delayed tail is out; a host
    // reads the latency port as the plug-in writes it, which may change
    // after the first blocks (the plug-in re-reports it on its own timer).
    constexpr int tail = 8192;
    const int total = in.length() + tail;
    std::vector<std::vector<float>> out (2, std::vector<float> ((size_t) total));
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        for (int i = 0; i < n; ++i)
        {
            const int at = start + i;
            left[(size_t) i] = at < in.length() ? in.channels[0][(size_t) at] : 0.0f;
            right[(size_t) i] = at < in.length() ? in.channels[1][(size_t) at] : 0.0f;
        }
        const float* inputs[] { left.data(), right.data() };
        float* outputs[] { out[0].data() + start, out[1].data() + start };
        instance.run (inputs, outputs, n);
    }

    // Give the plug-in's timer a moment, then let it write the port again.
    float none[1] {};
    const float* inputs[] { none, none };
    float* outputs[] { none, none };
    for (int i = 0; i < 10; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        instance.run (inputs, outputs, 1);
    }

    const int latency = (int) std::lround (instance.latency());
    Audio result;
    result.sampleRate = in.sampleRate;
    result.channels.assign (2, std::vector<float> ((size_t) in.length()));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.length() && i + latency < total; ++i)
            result.channels[(size_t) c][(size_t) i] = out[(size_t) c][(size_t) (i + latency)];
    return result;
}
} // namespace lv2host
