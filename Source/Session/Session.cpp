/*
 * Session keeps the plug-in's non-parameter state: atomic settings, the preset name, the A/B pair
 * of stored trees, the preset library, the drive learn and the update check. The constructor
 * builds the library over the session's own preset name and fills both slots from the live store.
 * restore applies a decoded blob, then re-anchors on slot A. selectAbSlot stores the tree being
 * left before adopting the other. tick drives the learn and starts the first update check only
 * after the host has had its chance to restore settings.
 */
#include "Session/Session.h"

#include "Session/StoreTree.h"

#include <utility>

namespace ostra
{
namespace
{
// Stamped on every stored slot so that selecting the slot back also brings back the preset name it
// was stored under.
const juce::Identifier abPresetNameAttribute { "abPresetName" };
} // namespace

Session::Session (juce::AudioProcessorValueTreeState& s, const Options& options) : store (s)
{
    // The manager holds a reference to this session's presetName, so its loads and saves rename
    // the session directly. A default-constructed File selects the documents folder.
    presetManager = std::make_unique<PresetManager> (store, presetName,
                                                     options.userFolder != juce::File()
                                                         ? options.userFolder
                                                         : PresetManager::defaultRootFolder());
    // The result is not checked here; save calls ensureFoldersExist again before it writes.
    presetManager->ensureFoldersExist();

    updateBaseAddress = options.updateBaseAddress.isNotEmpty() ? options.updateBaseAddress
                                                               : juce::String (QUENMIRE_UPDATE_BASE_URL);
    updateLimits.connectionTimeoutMs = options.updateTimeoutMs;
    updateLimits.totalTimeoutMs = options.updateDeadlineMs;
    updateLimits.maxBodyBytes = 64 * 1024;

    // Both slots start as copies of the live tree stamped with "Init", replacing the empty "A" and
    // "B" placeholders.
    storeCurrentInto (0);
    storeCurrentInto (1);
}

void Session::setUiScale (int percent) noexcept
{
    // For example, 30 becomes 50 and 250 becomes 200.
    uiScale.store (juce::jlimit (state::minUiScale, state::maxUiScale, percent));
}

// --- What the state blob carries -----------------------------------------------

state::Settings Session::getSettings() const
{
    state::Settings settings;
    settings.easyMode = easyMode.load();
    settings.uiScale = uiScale.load();
    settings.updateCheck = updateCheck.load();
    settings.abSlot = abSlot.load();
    settings.presetName = presetName;
    return settings;
}

void Session::restore (state::Decoded decoded)
{
    // The tree is cleaned before adoption, so the store always ends with one "PARAM" per
    // parameter, whatever the blob held.
    adoptStoreTree (store, decoded.live);

    // An attribute the blob lacked leaves the current value as it is.
    if (decoded.easyMode)
        easyMode.store (*decoded.easyMode);
    if (decoded.uiScale)
        uiScale.store (*decoded.uiScale);
    if (decoded.updateCheck)
        updateCheck.store (*decoded.updateCheck);
    if (decoded.presetName)
        presetName = *decoded.presetName;

    // A stored slot is kept in the store's own form, so that whatever else
    // the blob's copy held is not carried into every later save.
    for (std::size_t i = 0; i < abSlots.size(); ++i)
        if (decoded.slots[i].isValid())
            abSlots[i] = decoded.slots[i].getNumChildren() > 0 ? cleanStoreTree (store, decoded.slots[i])
                                                               : decoded.slots[i];

    // Saved on B, the blob's live tree is B and its stored slot is A. The swap moves stored A to
    // index 1, and index 0 is overwritten next.
    if (decoded.bWasActive)
        std::swap (abSlots[0], abSlots[1]);

    // Slot 0 is refreshed from the tree just adopted, so the active slot matches the live
    // settings.
    abSlot.store (0);
    storeCurrentInto (0);
}

// --- A/B compare -----------------------------------------------------------------

void Session::storeCurrentInto (int slot)
{
    auto copy = store.copyState();
    copy.setProperty (abPresetNameAttribute, presetName, nullptr);
    abSlots[slot != 0 ? 1 : 0] = copy;
}

juce::ValueTree Session::getAbSlotTree (int slot) const
{
    return abSlots[slot != 0 ? 1 : 0];
}

int Session::selectAbSlot (int slot)
{
    // Any non-zero slot means B. Selecting the current slot stores nothing.
    const int target = slot != 0 ? 1 : 0;
    const int current = abSlot.load();
    if (target == current)
        return current;

    // Stored before switching, so edits made in the slot being left survive the round trip.
    storeCurrentInto (current);
    abSlot.store (target);

    const auto& stored = abSlots[(std::size_t) target];
    // A childless slot, such as a placeholder or an empty slot from a blob, is not adopted. It is
    // filled with the live tree instead, so both slots then match.
    if (stored.getNumChildren() > 0)
    {
        const auto copy = stored.createCopy();
        const auto name = copy.getProperty (abPresetNameAttribute).toString();
        adoptStoreTree (store, copy);
        // A slot stored without a name leaves the current preset name.
        if (name.isNotEmpty())
            presetName = name;
    }
    else
    {
        storeCurrentInto (target);
    }

    return abSlot.load();
}

// --- Drive learn -----------------------------------------------------------------

void Session::beginLearn (std::function<void (std::optional<float>)> answer)
{
    // The learn reports a negative suggestion when it has no answer, and that becomes nullopt.
    // With a null answer the learn still runs, but nobody is told.
    driveLearn.begin ([answer = std::move (answer)] (float suggestion) {
        if (answer != nullptr)
            answer (suggestion < 0.0f ? std::nullopt : std::optional<float> (suggestion));
    });
}

void Session::applyLearnedDrive (double driveDb)
{
    // Clamping and the refusal of non-finite values happen inside setParameterValue.
    setParameterValue (store, "clipDrive", driveDb);
}

// --- Update check ------------------------------------------------------------------

void Session::setUpdateCheckEnabled (bool on)
{
    updateCheck.store (on);
    // Turning the check off only stores the setting; a check already running is not stopped here.
    if (on)
        checkForUpdate();
}

void Session::checkForUpdate()
{
    if (! updateCheck.load())
        return;

    // The request carries the product name and the build's version string and is bounded by
    // updateLimits.
    updateChecker.start ({ updateAddressFor (updateBaseAddress, "QUENmire"), QUENMIRE_VERSION_STRING, updateLimits });
}

// --- Housekeeping ------------------------------------------------------------------

void Session::tick (float targetAmountDb)
{
    driveLearn.tick (targetAmountDb);

    // The first check waits for the first tick rather than running at
    // construction: a host restores the saved state right after
    // construction, and a saved "off" must be honoured.
    if (std::exchange (firstUpdateCheckPending, false))
        checkForUpdate();
}
} // namespace ostra
