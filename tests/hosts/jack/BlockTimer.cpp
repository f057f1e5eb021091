// Preloaded into a JACK client (LD_PRELOAD), this times every call of the
// client's process callback against the period it had: a block that took
// longer than its own length of audio made the server miss that period.
//
// When the client exits it writes one line to the file named by
// QUENMIRE_BLOCK_TIMES:
//   "blocks N late N median_us X max_us X period_us X"
//
// The callback only reads the monotonic clock (no system call) and updates
// plain counters owned by the process thread; the file is written from the
// client's exit path after that thread has stopped.
#include <jack/jack.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{
// Call durations in microseconds, in 1-us steps up to 20 ms; longer ones
// count in the last bin: medians of periods up to 20 ms (960 frames at 48 kHz).
constexpr int histogramBins = 20001;

struct Timing
{
    JackProcessCallback callback = nullptr;
    void* callbackArg = nullptr;
    jack_client_t* client = nullptr;

    long long blocks = 0;
    long long late = 0;
    long long maxMicros = 0;
    double rate = 0.0;
    double periodMicros = 0.0;
    std::array<long long, histogramBins> histogram {};
};

Timing timing;

long long nowNanos()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (long long) t.tv_sec * 1000000000LL + t.tv_nsec;
}

int timedProcess (jack_nframes_t frames, void*)
{
    const auto start = nowNanos();
    const int result = timing.callback (frames, timing.callbackArg);
    const auto micros = (nowNanos() - start) / 1000;

    // jack_get_sample_rate only reads the engine's shared state.
    if (timing.rate == 0.0)
        timing.rate = (double) jack_get_sample_rate (timing.client);
    timing.periodMicros = 1.0e6 * frames / timing.rate;

    ++timing.blocks;
    ++timing.histogram[(size_t) std::clamp (micros, 0LL, (long long) histogramBins - 1)];
    timing.maxMicros = std::max (timing.maxMicros, micros);
    if ((double) micros > timing.periodMicros)
        ++timing.late;
    return result;
}

long long medianMicros()
{
    long long seen = 0;
    for (int us = 0; us < histogramBins; ++us)
    {
        seen += timing.histogram[(size_t) us];
        if (2 * seen >= timing.blocks)
            return us;
    }
    return 0;
}

// Runs after the client has closed its connection (the host's exit path).
__attribute__ ((destructor)) void writeResults()
{
    const char* path = std::getenv ("QUENMIRE_BLOCK_TIMES");
    if (path == nullptr || timing.blocks == 0)
        return;
    if (auto* file = std::fopen (path, "w"))
    {
        std::fprintf (file, "blocks %lld late %lld median_us %lld max_us %lld period_us %.0f\n", timing.blocks,
                      timing.late, medianMicros(), timing.maxMicros, timing.periodMicros);
        std::fclose (file);
    }
}
} // namespace

extern "C" int jack_set_process_callback (jack_client_t* client, JackProcessCallback callback, void* arg)
{
    using Real = int (*) (jack_client_t*, JackProcessCallback, void*);
    static const auto real = reinterpret_cast<Real> (dlsym (RTLD_NEXT, "jack_set_process_callback"));
    if (real == nullptr)
        return -1;
    timing.callback = callback;
    timing.callbackArg = arg;
    timing.client = client;
    return real (client, timedProcess, nullptr);
}
