// The processor's own settings and the state blob that carries them with the
// parameter values and the inactive A/B slot.
#include "PluginProcessor.h"

#include "PluginState.h"
#include "StoreTree.h"

void QuenmireAudioProcessor::initialiseSettings (const Options& options)
{
    presetName = "Init";
    presetManager = std::make_unique<ostra::PresetManager> (
        parameters, presetName,
        options.userFolder != juce::File() ? options.userFolder : ostra::PresetManager::defaultRootFolder());
    presetManager->ensureFoldersExist();

    updateBaseAddress = options.updateBaseAddress.isNotEmpty() ? options.updateBaseAddress
                                                                : juce::String (QUENMIRE_UPDATE_BASE_URL);
    updateTimeoutMs = options.updateTimeoutMs;

    storeCurrentInto (0);
    storeCurrentInto (1);
}

void QuenmireAudioProcessor::setEasyMode (bool easy) noexcept
{
    easyMode.store (easy);
}

void QuenmireAudioProcessor::setUiScale (int percent) noexcept
{
    uiScale.store (juce::jlimit (ostra::state::minUiScale, ostra::state::maxUiScale, percent));
}

void QuenmireAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    ostra::state::Settings settings;
    settings.easyMode = easyMode.load();
    settings.uiScale = uiScale.load();
    settings.updateCheck = updateCheck.load();
    settings.abSlot = abSlot.load();
    settings.presetName = presetName;

    destData = ostra::state::encode (parameters.copyState(), settings, abSlots);
}

void QuenmireAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto decoded = ostra::state::decode (data, sizeInBytes);
    if (! decoded)
        return;

    ostra::adoptStoreTree (parameters, decoded->live);

    if (decoded->easyMode)
        easyMode.store (*decoded->easyMode);
    if (decoded->uiScale)
        uiScale.store (*decoded->uiScale);
    if (decoded->updateCheck)
        updateCheck.store (*decoded->updateCheck);
    if (decoded->presetName)
        presetName = *decoded->presetName;

    for (std::size_t i = 0; i < abSlots.size(); ++i)
        if (decoded->slots[i].isValid())
            abSlots[i] = decoded->slots[i];

    // A restore always ends on A: a blob saved on B brings B's live settings
    // back as A and the stored A as B.
    if (decoded->bWasActive)
        std::swap (abSlots[0], abSlots[1]);

    abSlot.store (0);
    storeCurrentInto (0);
}
