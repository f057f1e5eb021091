#pragma once

#include "Session/HttpGet.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <thread>

// The maker's update endpoint (path "/api"); the build sets it from a CMake
// cache variable, this default is on a reserved example domain.
#ifndef QUENMIRE_UPDATE_BASE_URL
#define QUENMIRE_UPDATE_BASE_URL "https://harborworks.example/api"
#endif

namespace ostra
{
// The background version check of one processor: at most one check at a
// time, on a thread this object owns. Destroying it cancels a check in
// flight and waits for its thread, which returns within milliseconds even
// when the server stalls: no check ever outlives the processor, so a host
// may unload the plug-in's code as soon as the last instance is gone.
class UpdateCheck
{
public:
    struct Request
    {
        juce::URL address;
        juce::String runningVersion;
        HttpGet::Limits limits;
    };

    UpdateCheck() = default;
    ~UpdateCheck();

    // Starts a check unless one is in flight. Returns whether this call
    // started it. The outcome is stored in `latest`.
    bool start (const Request& request);

    // Ends a check in flight (its outcome is dropped) and waits for its
    // thread. Later starts do nothing.
    void cancelAndWait();

    // The newer version found by the last completed check; empty when it
    // found nothing newer or failed.
    juce::String getLatest() const;
    bool isRunning() const noexcept { return running.load(); }

    // Threads of running checks over all processors.
    static int inFlight() noexcept;

    juce::CriticalSection lock;
    juce::String latest; // guarded by lock

private:
    std::atomic<bool> running { false };
    HttpGet request;
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE (UpdateCheck)
};

// The endpoint address for a base such as "https://host/api".
juce::URL updateAddressFor (const juce::String& baseAddress, const juce::String& productName);

// The trimmed "version" member of a reply whose top level is a JSON object;
// empty for anything else.
juce::String remoteVersionFromReply (const juce::String& body);

// Whether `remote` is a newer version than `running`: dot-separated numeric
// fields of the part before any "-", compared left to right, missing fields
// counting as 0. An empty remote version is never newer.
bool isNewerVersion (const juce::String& remote, const juce::String& running);
} // namespace ostra
