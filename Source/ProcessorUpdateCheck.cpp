// The background version check: when it may start, and its native.
#include "PluginProcessor.h"

void QuenmireAudioProcessor::checkForUpdate()
{
    if (! updateCheck.load())
        return;

    ostra::UpdateCheck::start (updateRecord, ostra::updateAddressFor (updateBaseAddress, "QUENmire"),
                               updateTimeoutMs, QUENMIRE_VERSION_STRING);
}

void QuenmireAudioProcessor::startDeferredUpdateCheck()
{
    // The first check waits for the first housekeeping tick rather than
    // running in the constructor: a host restores the saved state right
    // after construction, and a saved "off" must be honoured.
    if (std::exchange (firstUpdateCheckPending, false))
        checkForUpdate();
}

juce::var QuenmireAudioProcessor::setUpdateCheck (const juce::Array<juce::var>& args)
{
    if (args.isEmpty())
        return {};

    const bool on = (bool) args[0];
    updateCheck.store (on);
    if (on)
        checkForUpdate();
    return {};
}

juce::String QuenmireAudioProcessor::getLatestVersion() const
{
    return updateRecord->getLatest();
}
