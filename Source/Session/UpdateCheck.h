#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

// The maker's update endpoint (path "/api"); the build sets it from a CMake
// cache variable, this default is on a reserved example domain.
#ifndef QUENMIRE_UPDATE_BASE_URL
 #define QUENMIRE_UPDATE_BASE_URL "https://harborworks.example/api"
#endif

namespace ostra
{
// State shared between the processor and a background version check. The
// processor and every running check each hold a shared reference, so the
// record outlives whichever of them ends last.
struct UpdateCheck
{
    juce::CriticalSection lock;
    juce::String latest;               // guarded by lock; empty: nothing newer known
    std::atomic<bool> running { false };

    juce::String getLatest() const;

    // Starts one background check of `address` unless one is in flight.
    // Returns whether this call started it. The thread holds `record` and
    // touches nothing else; it stores the outcome in `latest`.
    static bool start (std::shared_ptr<UpdateCheck> record, const juce::URL& address,
                       int connectionTimeoutMs, const juce::String& runningVersion);

    // Background checks still running, over all processors: a program that
    // is about to shut the framework down waits for them first.
    static int inFlight() noexcept;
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
