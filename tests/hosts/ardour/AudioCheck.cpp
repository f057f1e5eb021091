// The Ardour host test's audio instrument, on libsndfile alone:
//
//   quenmire_audio_check generate OUT SECONDS
//       writes a 48 kHz stereo 32-bit float WAV that plays like music: a
//       chord of plucked, harmonic-rich notes that changes every bar, a bass
//       line, a kick on every beat and hats on the off-beats, peaking near
//       -1 dBFS, the same every time.
//
//   quenmire_audio_check fill TARGET SOURCE CHANNEL
//       rewrites the mono file TARGET, in its own format, with one channel
//       of SOURCE, which must have the same number of frames (to put audio
//       into a source file that a host wrote).
//
//   quenmire_audio_check compare A B
//       prints, on one line each, "frames A B", "peak A_PEAK B_PEAK" (sample
//       peaks) and "difference MAX AT_FRAME" (the largest |A - B| over both
//       channels, frames beyond the shorter file counted against silence),
//       then "best_lag LAG MAX": the shift of B within +-512 frames that
//       makes the two closest, to tell a misaligned file from a different
//       one.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

struct Stereo
{
    std::vector<float> left, right;
    std::size_t frames() const { return left.size(); }
};

bool read (const char* path, Stereo& out)
{
    SF_INFO info {};
    SNDFILE* file = sf_open (path, SFM_READ, &info);
    if (file == nullptr || info.channels < 1 || info.channels > 2)
    {
        std::fprintf (stderr, "cannot read %s as mono or stereo audio\n", path);
        if (file != nullptr)
            sf_close (file);
        return false;
    }
    std::vector<float> interleaved ((std::size_t) (info.frames * info.channels));
    const auto got = (std::size_t) sf_readf_float (file, interleaved.data(), info.frames);
    sf_close (file);
    out.left.resize (got);
    out.right.resize (got);
    for (std::size_t i = 0; i < got; ++i)
    {
        out.left[i] = interleaved[i * (std::size_t) info.channels];
        out.right[i] = interleaved[i * (std::size_t) info.channels + (std::size_t) (info.channels - 1)];
    }
    return true;
}

double hz (int midiNote)
{
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}

// A plucked tone: a few harmonics under a fast attack and an exponential decay.
double pluck (double t, double f)
{
    if (t < 0.0)
        return 0.0;
    const double envelope = std::min (1.0, t / 0.004) * std::exp (-3.0 * t);
    double v = 0.0;
    for (int h = 1; h <= 6; ++h)
        v += std::sin (2.0 * pi * f * h * t + 0.3 * h) / (h * h * 0.7 + 0.3);
    return envelope * v;
}

int generate (const char* path, double seconds)
{
    const auto frames = (std::size_t) (seconds * rate);
    Stereo out { std::vector<float> (frames), std::vector<float> (frames) };
    const double beat = 0.5; // 120 BPM
    const int chords[4][3] = { { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 }, { 52, 55, 59 } };
    const int bass[4] = { 45, 41, 43, 40 };
    std::uint32_t noise = 0x12345678u;

    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / rate;
        const int bar = (int) (t / (4 * beat));
        const double inBar = t - bar * 4 * beat;
        const double inBeat = std::fmod (t, beat);
        const double inHalf = std::fmod (t + beat / 2, beat);
        const auto& chord = chords[bar % 4];

        double left = 0.0, right = 0.0;
        for (int n = 0; n < 3; ++n)
        {
            const double v = pluck (inBar, hz (chord[n])) + 0.6 * pluck (inBar - 2 * beat, hz (chord[n] + 12));
            left += v * (n == 0 ? 0.30 : n == 1 ? 0.22 : 0.14);
            right += v * (n == 0 ? 0.14 : n == 1 ? 0.22 : 0.30);
        }
        const double b = 0.5 * std::sin (2.0 * pi * hz (bass[bar % 4]) * t) * std::exp (-1.5 * inBeat);
        const double kick = 0.9
            * std::sin (2.0 * pi * (45.0 * inBeat + 60.0 * (1.0 - std::exp (-30.0 * inBeat)) / 30.0))
            * std::exp (-12.0 * inBeat);
        noise = noise * 1664525u + 1013904223u;
        const double white = (double) (noise >> 8) / (double) (1u << 24) * 2.0 - 1.0;
        const double hat = 0.25 * white * std::exp (-60.0 * inHalf);

        out.left[i] = (float) (left + b + kick + hat * 0.8);
        out.right[i] = (float) (right + b + kick + hat * 1.2);
    }

    float peak = 0.0f;
    for (std::size_t i = 0; i < frames; ++i)
        peak = std::max ({ peak, std::abs (out.left[i]), std::abs (out.right[i]) });
    const float gain = std::pow (10.0f, -1.0f / 20.0f) / peak;

    SF_INFO info {};
    info.samplerate = (int) rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open (path, SFM_WRITE, &info);
    if (file == nullptr)
    {
        std::fprintf (stderr, "cannot write %s\n", path);
        return 1;
    }
    std::vector<float> interleaved (frames * 2);
    for (std::size_t i = 0; i < frames; ++i)
    {
        interleaved[2 * i] = out.left[i] * gain;
        interleaved[2 * i + 1] = out.right[i] * gain;
    }
    const bool ok = sf_writef_float (file, interleaved.data(), (sf_count_t) frames) == (sf_count_t) frames;
    sf_close (file);
    return ok ? 0 : 1;
}

int fill (const char* target, const char* source, int channel)
{
    SF_INFO info {};
    SNDFILE* existing = sf_open (target, SFM_READ, &info);
    if (existing == nullptr || info.channels != 1)
    {
        std::fprintf (stderr, "%s is not a mono audio file\n", target);
        if (existing != nullptr)
            sf_close (existing);
        return 1;
    }
    sf_close (existing);
    Stereo audio;
    if (! read (source, audio))
        return 1;
    if ((sf_count_t) audio.frames() != info.frames)
    {
        std::fprintf (stderr, "%s has %zu frames, %s %lld\n", source, audio.frames(), target, (long long) info.frames);
        return 1;
    }
    const auto frames = info.frames; // opening for writing sets it to 0
    SNDFILE* file = sf_open (target, SFM_WRITE, &info);
    if (file == nullptr)
    {
        std::fprintf (stderr, "cannot write %s\n", target);
        return 1;
    }
    const auto& samples = channel == 0 ? audio.left : audio.right;
    const bool ok = sf_writef_float (file, samples.data(), frames) == frames;
    sf_close (file);
    return ok ? 0 : 1;
}

float sampleAt (const Stereo& s, int channel, long i)
{
    if (i < 0 || i >= (long) s.frames())
        return 0.0f;
    return channel == 0 ? s.left[(std::size_t) i] : s.right[(std::size_t) i];
}

// The largest |a[i] - b[i + lag]| over the longer of the two files.
double differenceAt (const Stereo& a, const Stereo& b, long lag, long* where)
{
    double worst = 0.0;
    const long frames = (long) std::max (a.frames(), b.frames());
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double d = std::abs ((double) sampleAt (a, c, i) - (double) sampleAt (b, c, i + lag));
            if (d > worst)
            {
                worst = d;
                if (where != nullptr)
                    *where = i;
            }
        }
    return worst;
}

float peakOf (const Stereo& s)
{
    float peak = 0.0f;
    for (std::size_t i = 0; i < s.frames(); ++i)
        peak = std::max ({ peak, std::abs (s.left[i]), std::abs (s.right[i]) });
    return peak;
}

int compare (const char* pathA, const char* pathB)
{
    Stereo a, b;
    if (! read (pathA, a) || ! read (pathB, b))
        return 1;
    long where = 0;
    const double difference = differenceAt (a, b, 0, &where);
    std::printf ("frames %zu %zu\n", a.frames(), b.frames());
    std::printf ("peak %.9g %.9g\n", (double) peakOf (a), (double) peakOf (b));
    std::printf ("difference %.9g %ld\n", difference, where);

    long bestLag = 0;
    double best = difference;
    if (difference > 1e-3)
        for (long lag = -512; lag <= 512; ++lag)
            if (const double d = differenceAt (a, b, lag, nullptr); d < best)
            {
                best = d;
                bestLag = lag;
            }
    std::printf ("best_lag %ld %.9g\n", bestLag, best);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "generate" && argc == 4)
        return generate (argv[2], std::atof (argv[3]));
    if (command == "fill" && argc == 5)
        return fill (argv[2], argv[3], std::atoi (argv[4]));
    if (command == "compare" && argc == 4)
        return compare (argv[2], argv[3]);
    std::fprintf (stderr,
                  "usage: quenmire_audio_check generate OUT SECONDS | fill TARGET SOURCE CHANNEL | compare A B\n");
    return 2;
}
