#include "Session/HttpGet.h"

#if JUCE_LINUX || JUCE_BSD
#include <curl/curl.h>
#include <dlfcn.h>
#endif

namespace ostra
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
struct Body
{
    std::string text;
    std::size_t limit = 0;
};

size_t collect (char* data, size_t size, size_t count, void* user)
{
    auto& body = *static_cast<Body*> (user);
    const auto bytes = size * count;
    if (bytes > body.limit - body.text.size())
        return 0; // over the limit: the transfer fails
    body.text.append (data, bytes);
    return bytes;
}

// A cancelled transfer does not wait for a name lookup still in progress:
// the resolver thread finishes on its own in libcurl. Keep libcurl loaded
// for good, so that thread never returns into unloaded code when the host
// unloads the plug-in.
void keepLibcurlLoaded()
{
    static const bool pinned = [] {
        Dl_info info {};
        if (dladdr (reinterpret_cast<void*> (&curl_easy_init), &info) == 0 || info.dli_fname == nullptr)
            return false;
        return dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    juce::ignoreUnused (pinned);
}

struct EasyHandle
{
    CURL* handle = curl_easy_init();
    ~EasyHandle()
    {
        if (handle != nullptr)
            curl_easy_cleanup (handle);
    }
};

struct MultiHandle
{
    CURLM* handle = curl_multi_init();
    ~MultiHandle()
    {
        if (handle != nullptr)
            curl_multi_cleanup (handle);
    }
};

bool configure (CURL* easy, const std::string& address, const HttpGet::Limits& limits, Body& body)
{
    const auto ok = [] (CURLcode code) { return code == CURLE_OK; };
    return ok (curl_easy_setopt (easy, CURLOPT_URL, address.c_str()))
        && ok (curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L))
        && ok (curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 1L))
        && ok (curl_easy_setopt (easy, CURLOPT_MAXREDIRS, (long) limits.maxRedirects))
#if LIBCURL_VERSION_NUM >= 0x075500
        && ok (curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https"))
        && ok (curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"))
#else
        && ok (curl_easy_setopt (easy, CURLOPT_PROTOCOLS, (long) (CURLPROTO_HTTP | CURLPROTO_HTTPS)))
        && ok (curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS, (long) (CURLPROTO_HTTP | CURLPROTO_HTTPS)))
#endif
#if LIBCURL_VERSION_NUM >= 0x075700
        && ok (curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L))
#endif
        && ok (curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) std::max (1, limits.connectionTimeoutMs)))
        && ok (curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, (long) std::max (1, limits.totalTimeoutMs)))
        && ok (curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &collect))
        && ok (curl_easy_setopt (easy, CURLOPT_WRITEDATA, &body));
}
} // namespace

std::optional<std::string> HttpGet::run (const juce::String& address, const Limits& limits)
{
    if (cancelled.load())
        return std::nullopt;

    keepLibcurlLoaded();
    EasyHandle easy;
    MultiHandle multi;
    Body body { {}, limits.maxBodyBytes };
    if (easy.handle == nullptr || multi.handle == nullptr
        || ! configure (easy.handle, address.toStdString(), limits, body)
        || curl_multi_add_handle (multi.handle, easy.handle) != CURLM_OK)
        return std::nullopt;

    {
        const std::lock_guard<std::mutex> guard (wakeLock);
        wake = multi.handle;
    }

    int stillRunning = 1;
    while (stillRunning > 0 && ! cancelled.load())
    {
        if (curl_multi_perform (multi.handle, &stillRunning) != CURLM_OK)
            break;
        if (stillRunning > 0 && curl_multi_poll (multi.handle, nullptr, 0, 1000, nullptr) != CURLM_OK)
            break;
    }

    {
        const std::lock_guard<std::mutex> guard (wakeLock);
        wake = nullptr;
    }

    CURLcode result = CURLE_RECV_ERROR;
    int pending = 0;
    while (auto* message = curl_multi_info_read (multi.handle, &pending))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy.handle)
            result = message->data.result;

    long status = 0;
    curl_easy_getinfo (easy.handle, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle (multi.handle, easy.handle);

    if (cancelled.load() || stillRunning > 0 || result != CURLE_OK || status != 200)
        return std::nullopt;
    return std::move (body.text);
}

void HttpGet::cancel()
{
    cancelled.store (true);
    const std::lock_guard<std::mutex> guard (wakeLock);
    if (wake != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (wake));
}
#else
// Elsewhere the framework's stream does the work. Cancelling it closes the
// connection; a read in progress returns within about a second.
std::optional<std::string> HttpGet::run (const juce::String& address, const Limits& limits)
{
    if (cancelled.load())
        return std::nullopt;

    juce::WebInputStream stream (juce::URL (address), false);
    stream.withConnectionTimeout (std::min (limits.connectionTimeoutMs, limits.totalTimeoutMs))
        .withNumRedirectsToFollow (limits.maxRedirects);
    {
        const std::lock_guard<std::mutex> guard (wakeLock);
        wake = &stream;
    }
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) limits.totalTimeoutMs;
    std::string text;
    bool ok = ! cancelled.load() && stream.connect (nullptr) && stream.getStatusCode() == 200;
    char buffer[4096];
    while (ok && ! stream.isExhausted() && ! cancelled.load())
    {
        const auto n = stream.read (buffer, (int) sizeof (buffer));
        if (n < 0 || juce::Time::getMillisecondCounter() > deadline || text.size() + (size_t) n > limits.maxBodyBytes)
            ok = false;
        else if (n == 0 && ! stream.isExhausted())
            ok = false;
        else
            text.append (buffer, (size_t) n);
    }
    {
        const std::lock_guard<std::mutex> guard (wakeLock);
        wake = nullptr;
    }
    if (! ok || cancelled.load())
        return std::nullopt;
    return text;
}

void HttpGet::cancel()
{
    cancelled.store (true);
    const std::lock_guard<std::mutex> guard (wakeLock);
    if (wake != nullptr)
        static_cast<juce::WebInputStream*> (wake)->cancel();
}
#endif
} // namespace ostra
