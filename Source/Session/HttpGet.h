#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace ostra
{
// One HTTP(S) GET that another thread can cancel at any moment: run()
// blocks its caller until the answer is complete, a limit is reached or
// cancel() is called, and returns within milliseconds of cancel().
class HttpGet
{
public:
    struct Limits
    {
        int connectionTimeoutMs = 15000;
        int totalTimeoutMs = 5000;            // connecting, redirects and the whole body
        std::size_t maxBodyBytes = 64 * 1024; // a longer body fails the request
        int maxRedirects = 5;
    };

    // The body of a 200 answer, or nothing (no connection, a time-out, any
    // other status, a body over the limit, a scheme other than HTTP(S),
    // cancelled). Only HTTP and HTTPS are followed, also in redirects.
    std::optional<std::string> run (const juce::String& address, const Limits& limits);

    // Any thread. Ends a running run() and makes later ones return nothing.
    void cancel();

    bool isCancelled() const noexcept { return cancelled.load(); }

private:
    std::atomic<bool> cancelled { false };
    std::mutex wakeLock;  // guards wake
    void* wake = nullptr; // the running transfer's handle to wake it early
};
} // namespace ostra
