#pragma once

#include "Session/DriveLearn.h"
#include "Session/PluginState.h"
#include "Session/PresetManager.h"
#include "Session/UpdateCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace ostra
{
// Everything the plug-in keeps besides its parameter values and its audio:
// the page's view mode and scale, the A/B pair, the name of the preset in
// use and the preset library, the drive learn and the update check. Message
// thread only, except where noted.
class Session
{
public:
    // Where user files live and where updates are asked for. Empty members
    // mean the defaults (the documents folder, the build's endpoint); tests
    // pass folders and addresses of their own.
    struct Options
    {
        juce::File userFolder;          // "<documents>/Harbor Works/QUENmire"
        juce::String updateBaseAddress; // ".../api"
        int updateTimeoutMs = 15000;    // for connecting
        int updateDeadlineMs = 5000;    // for the whole check
    };

    Session (juce::AudioProcessorValueTreeState& store, const Options& options);

    // --- Settings ------------------------------------------------------------
    // Readable from any thread.
    bool isEasyMode() const noexcept { return easyMode.load(); }
    void setEasyMode (bool easy) noexcept { easyMode.store (easy); }
    int getUiScale() const noexcept { return uiScale.load(); }
    void setUiScale (int percent) noexcept; // kept in 50..200

    const juce::String& getPresetName() const noexcept { return presetName; }
    PresetManager& getPresetManager() noexcept { return *presetManager; }

    // --- What the state blob carries ----------------------------------------
    state::Settings getSettings() const;
    const std::array<juce::ValueTree, 2>& getAbSlotTrees() const noexcept { return abSlots; }
    // Takes over a decoded blob: the live parameter tree, the settings it
    // holds and the stored slot. A restore always ends on slot A: a blob
    // saved on B brings B's live settings back as A and the stored A as B.
    void restore (state::Decoded decoded);

    // --- A/B compare ---------------------------------------------------------
    // The live settings are the active slot; the other one is a stored copy
    // of the parameter tree stamped with its preset name.
    int getAbSlot() const noexcept { return abSlot.load(); }
    // Makes `slot` (0 or 1) current, storing the one being left. Returns the
    // slot now current.
    int selectAbSlot (int slot);
    juce::ValueTree getAbSlotTree (int slot) const;
    void storeCurrentInto (int slot);

    // --- Drive learn ---------------------------------------------------------
    // The audio thread feeds the learn's sum through this (lock-free).
    DriveLearn& getDriveLearn() noexcept { return driveLearn; }
    // Starts a learn, first answering a running one with nothing. The answer
    // comes from a later tick: a drive in dB, or nothing.
    void beginLearn (std::function<void (std::optional<float>)> answer);
    void cancelLearn() { driveLearn.cancel(); }
    // Ends a running learn without answering it, for when whoever asked is gone.
    void abandonLearn() { driveLearn.abandon(); }
    bool isLearning() const noexcept { return driveLearn.isRunning(); }
    // Sets "clipDrive" to a learned drive in dB, clamped to its range; a
    // value that is not a finite number changes nothing.
    void applyLearnedDrive (double driveDb);

    // --- Update check --------------------------------------------------------
    bool isUpdateCheckEnabled() const noexcept { return updateCheck.load(); }
    // Turning the check on starts one.
    void setUpdateCheckEnabled (bool on);
    // Starts a background check unless the setting is off or one is running.
    void checkForUpdate();
    juce::String getLatestVersion() const { return updateChecker.getLatest(); }
    // The check is this session's own: destroying the session cancels a
    // check in flight and waits for it.
    UpdateCheck& getUpdateCheck() noexcept { return updateChecker; }

    // --- Housekeeping --------------------------------------------------------
    // One 40 ms tick: advances a running learn towards its answer for the
    // current "targetAmount", and starts the first update check (deferred
    // until after the host has had its chance to restore a saved "off").
    void tick (float targetAmountDb);

private:
    juce::AudioProcessorValueTreeState& store;

    juce::String presetName { "Init" };
    std::atomic<bool> easyMode { true };
    std::atomic<bool> updateCheck { true };
    std::atomic<int> uiScale { 100 };
    std::atomic<int> abSlot { 0 };
    std::array<juce::ValueTree, 2> abSlots { juce::ValueTree ("A"), juce::ValueTree ("B") };
    std::unique_ptr<PresetManager> presetManager;
    DriveLearn driveLearn;

    juce::String updateBaseAddress;
    HttpGet::Limits updateLimits;
    bool firstUpdateCheckPending = true;
    UpdateCheck updateChecker; // last: its thread is cancelled and joined first
};
} // namespace ostra
