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
    return std::strtoll (fields[index].toRawUTF8(), nullptr, 10);
}

juce::StringArray versionFields (const juce::String& version)
{
    const auto core = version.upToFirstOccurrenceOf ("-", false, false);
    return juce::StringArray::fromTokens (core, ".", {});
}

juce::String fetchRemoteVersion (const juce::URL& address, int connectionTimeoutMs)
{
    int status = 0;
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (connectionTimeoutMs)
                             .withStatusCode (&status);

    const auto stream = address.createInputStream (options);
    if (stream == nullptr || status != 200)
        return {};
    return remoteVersionFromReply (stream->readEntireStreamAsString());
}
// Checks whose threads have not finished yet, over all processors.
std::atomic<int> checksInFlight { 0 };
} // namespace

int UpdateCheck::inFlight() noexcept
{
    return checksInFlight.load();
}

juce::String UpdateCheck::getLatest() const
{
    const juce::ScopedLock sl (lock);
    return latest;
}

bool UpdateCheck::start (std::shared_ptr<UpdateCheck> record, const juce::URL& address,
                         int connectionTimeoutMs, const juce::String& runningVersion)
{
    if (record == nullptr || record->running.exchange (true))
        return false;

    checksInFlight.fetch_add (1);
    const auto launched = juce::Thread::launch ([record, address, connectionTimeoutMs, runningVersion]
    {
        const auto remote = fetchRemoteVersion (address, connectionTimeoutMs);
        {
            const juce::ScopedLock sl (record->lock);
            record->latest = isNewerVersion (remote, runningVersion) ? remote : juce::String();
        }
        record->running.store (false);
        checksInFlight.fetch_sub (1);
    });

    if (! launched)
    {
        record->running.store (false);
        checksInFlight.fetch_sub (1);
    }
    return launched;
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
    return reply.getProperty ("version", juce::var()).toString().trim();
}

bool isNewerVersion (const juce::String& remote, const juce::String& running)
{
    if (remote.isEmpty())
        return false;

    const auto a = versionFields (remote);
    const auto b = versionFields (running);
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
