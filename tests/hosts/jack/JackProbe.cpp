// A JACK client that plays a test tone into a program under test and listens
// to what comes back, counting the server's xruns while it runs.
//
//   quenmire_jack_probe SECONDS SEND_LEFT SEND_RIGHT RETURN_LEFT RETURN_RIGHT
//
// The four port names are the other program's ports. Prints one line of
// results: "frames N xruns N peak X rms X load X" (rms over the last second,
// load the server's largest DSP load in percent), and exits 0 when it could
// connect and run for the whole time.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
struct Probe
{
    jack_client_t* client = nullptr;
    jack_port_t* out[2] {};
    jack_port_t* in[2] {};
    double rate = 48000.0;
    double phase = 0.0;

    std::atomic<long long> frames { 0 };
    std::atomic<int> xruns { 0 };
    std::atomic<bool> measuring { false };
    std::atomic<float> peak { 0.0f };
    double sumSquares = 0.0; // audio thread only while measuring
    long long measured = 0;
};

int process (jack_nframes_t n, void* arg)
{
    auto& p = *static_cast<Probe*> (arg);
    auto* left = static_cast<float*> (jack_port_get_buffer (p.out[0], n));
    auto* right = static_cast<float*> (jack_port_get_buffer (p.out[1], n));
    const double step = 2.0 * M_PI * 997.0 / p.rate;
    for (jack_nframes_t i = 0; i < n; ++i)
    {
        // A tone 6 dB over full scale: the plug-in has to clip it.
        left[i] = right[i] = (float) (2.0 * std::sin (p.phase));
        p.phase = std::fmod (p.phase + step, 2.0 * M_PI);
    }

    if (p.measuring.load())
    {
        float blockPeak = p.peak.load();
        for (int c = 0; c < 2; ++c)
        {
            const auto* back = static_cast<const float*> (jack_port_get_buffer (p.in[c], n));
            for (jack_nframes_t i = 0; i < n; ++i)
            {
                blockPeak = std::max (blockPeak, std::abs (back[i]));
                p.sumSquares += (double) back[i] * back[i];
            }
        }
        p.peak.store (blockPeak);
        p.measured += n;
    }
    p.frames += n;
    return 0;
}

int onXrun (void* arg)
{
    ++static_cast<Probe*> (arg)->xruns;
    return 0;
}

bool connectWithRetry (jack_client_t* client, const std::string& from, const std::string& to)
{
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        const int result = jack_connect (client, from.c_str(), to.c_str());
        if (result == 0 || result == EEXIST)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    std::fprintf (stderr, "probe: cannot connect %s to %s\n", from.c_str(), to.c_str());
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf (stderr, "usage: %s SECONDS SEND_LEFT SEND_RIGHT RETURN_LEFT RETURN_RIGHT\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof (argv[1]);

    Probe p;
    jack_status_t status {};
    p.client = jack_client_open ("quenmire_probe", JackNoStartServer, &status);
    if (p.client == nullptr)
    {
        std::fprintf (stderr, "probe: no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }
    p.rate = jack_get_sample_rate (p.client);
    const char* names[] { "out_1", "out_2", "in_1", "in_2" };
    for (int c = 0; c < 2; ++c)
    {
        p.out[c] = jack_port_register (p.client, names[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        p.in[c] = jack_port_register (p.client, names[2 + c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback (p.client, process, &p);
    jack_set_xrun_callback (p.client, onXrun, &p);
    if (jack_activate (p.client) != 0)
        return 1;

    const std::string self = jack_get_client_name (p.client);
    bool connected = connectWithRetry (p.client, self + ":out_1", argv[2])
        && connectWithRetry (p.client, self + ":out_2", argv[3]) && connectWithRetry (p.client, argv[4], self + ":in_1")
        && connectWithRetry (p.client, argv[5], self + ":in_2");

    // Xruns while the other program starts up and connects are not its
    // steady state: count from here on.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    p.xruns = 0;
    const long long startFrames = p.frames.load();
    float load = 0.0f;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (connected && std::chrono::steady_clock::now() < until)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        load = std::max (load, jack_cpu_load (p.client));
        if (! p.measuring && std::chrono::steady_clock::now() > until - std::chrono::seconds (1))
            p.measuring = true;
    }
    p.measuring = false;
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    const double rms = p.measured > 0 ? std::sqrt (p.sumSquares / (2.0 * (double) p.measured)) : 0.0;
    std::printf ("frames %lld xruns %d peak %.6f rms %.6f load %.1f\n", p.frames.load() - startFrames, p.xruns.load(),
                 p.peak.load(), rms, load);
    jack_client_close (p.client);
    return connected ? 0 : 1;
}
