/*
 * Runs one background version check per UpdateCheck object. start claims the running flag and
 * collects any finished earlier thread. It then spawns a worker that fetches the endpoint through
 * the HttpGet member and extracts the reply's "version" member. Under lock, the worker stores that
 * version in latest if it is newer, or clears latest, unless the request was cancelled. A
 * process-wide counter tracks workers that have not finished. cancelAndWait cancels the request
 * and joins, and the destructor relies on it, so no worker touches the object after it is gone.
 */
#include "Session/UpdateCheck.h"

#include <cstdlib>

namespace ostra
{
namespace
{
// A version field read the way C's string-to-integer conversion reads it:
// leading white space and a sign, then digits; anything else gives 0.
long long fieldValue (const juce::StringArray& fields, int index)
{
    if (index >= fields.size())
        return 0;
    // strtoll stops at the first non-digit, so a field "3rc" reads as 3.
    return std::strtoll (fields[index].toRawUTF8(), nullptr, 10);
}

juce::StringArray versionFields (const juce::String& version)
{
    // "1.2.3-beta" keeps "1.2.3" for comparison.
    const auto core = version.upToFirstOccurrenceOf ("-", false, false);
    return juce::StringArray::fromTokens (core, ".", {});
}

// Threads of checks that have not finished yet, over all processors.
std::atomic<int> checksInFlight { 0 };
} // namespace

int UpdateCheck::inFlight() noexcept
{
    return checksInFlight.load();
}

UpdateCheck::~UpdateCheck()
{
    cancelAndWait();
}

juce::String UpdateCheck::getLatest() const
{
    const juce::ScopedLock sl (lock);
    return latest;
}

bool UpdateCheck::start (const Request& r)
{
    // exchange claims the flag atomically, so of two concurrent callers only one sees false and
    // proceeds; once cancelled, every later start is refused.
    if (request.isCancelled() || running.exchange (true))
        return false;

    // The previous check has ended (running was false); collect its thread.
    if (worker.joinable())
        worker.join();

    // Counted before the thread exists so inFlight never misses a live worker; the catch below
    // undoes it.
    checksInFlight.fetch_add (1);
    try
    {
        // The request is captured by value because the caller's copy may be gone before the worker
        // reads it.
        worker = std::thread ([this, r] {
            const auto body = request.run (r.address.toString (true), r.limits);
            const auto remote = body
                ? remoteVersionFromReply (juce::String::fromUTF8 (body->data(), (int) body->size()))
                : juce::String();
            if (! request.isCancelled())
            {
                const juce::ScopedLock sl (lock);
                // Remote "1.4.0" against running "1.3.9" stores "1.4.0"; a failed fetch gives an
                // empty remote, which is never newer, so latest is cleared.
                latest = isNewerVersion (remote, r.runningVersion) ? remote : juce::String();
            }
            running.store (false);
            checksInFlight.fetch_sub (1);
        });
    }
    catch (const std::system_error&)
    {
        // std::thread throws system_error when no thread can be started; both counters return to
        // their earlier state.
        running.store (false);
        checksInFlight.fetch_sub (1);
        return false;
    }
    return true;
}

void UpdateCheck::cancelAndWait()
{
    request.cancel();
    if (worker.joinable())
        worker.join();
}

juce::URL updateAddressFor (const juce::String& baseAddress, const juce::String& productName)
{
    return juce::URL (baseAddress + "/version.php?product=" + juce::URL::addEscapeChars (productName, true));
}

juce::String remoteVersionFromReply (const juce::String& body)
{
    juce::var reply;
    if (juce::JSON::parse (body, reply).failed() || ! reply.isObject())
        return {};
    // A missing member gives a void var, whose text is empty.
    return reply.getProperty ("version", juce::var()).toString().trim();
}

bool isNewerVersion (const juce::String& remote, const juce::String& running)
{
    if (remote.isEmpty())
        return false;

    const auto a = versionFields (remote);
    const auto b = versionFields (running);
    // "1.10" against "1.9" compares 10 with 9 and is newer; "2.0" against "2" compares 0 with a
    // missing 0, so it is not.
    for (int i = 0; i < std::max (a.size(), b.size()); ++i)
    {
        const auto x = fieldValue (a, i);
        const auto y = fieldValue (b, i);
        if (x != y)
            return x > y;
    }
    return false;
}
} // namespace ostra
