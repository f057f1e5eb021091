// The drive learn's natives and its housekeeping step.
#include "PluginProcessor.h"

#include "StoreTree.h"

void QuenmireAudioProcessor::learnBegin (const juce::Array<juce::var>&, std::function<void (juce::var)> completion)
{
    driveLearn.begin ([completion = std::move (completion)] (float suggestion)
    {
        if (completion == nullptr)
            return;
        if (suggestion < 0.0f)
        {
            completion (juce::var());
            return;
        }
        auto* answer = new juce::DynamicObject();
        answer->setProperty ("drive", (double) suggestion);
        completion (juce::var (answer));
    });
}

juce::var QuenmireAudioProcessor::learnCancel (const juce::Array<juce::var>&)
{
    cancelLearn();
    return {};
}

juce::var QuenmireAudioProcessor::learnApply (const juce::Array<juce::var>& args)
{
    if (! args.isEmpty())
        ostra::setParameterValue (parameters, "clipDrive", (float) (double) args[0]);
    return {};
}

void QuenmireAudioProcessor::cancelLearn()
{
    driveLearn.cancel();
}

void QuenmireAudioProcessor::abandonLearn()
{
    driveLearn.abandon();
}

void QuenmireAudioProcessor::advanceDriveLearn()
{
    driveLearn.tick (reader.readOne (ostra::params::targetAmount));
}
