/*
 * Builds the answers the page gets from three native calls: a snapshot of the published meters,
 * every ranged parameter in its real units, and the session's view settings. Each function fills a
 * new DynamicObject and hands it back inside a juce::var, which owns it from then on. Meter values
 * are only read with load(), so nothing is reset or consumed.
 */
#include "Editor/MeterFeed.h"

#include "Editor/EditorSize.h"
#include "Processor/PluginProcessor.h"

namespace ostra
{
juce::var meterObject (const PublishedMeters& meters)
{
    auto* object = new juce::DynamicObject();
    const auto put = [object] (const char* key, const std::atomic<float>& value) {
        object->setProperty (key, (double) value.load());
    };
    put ("inL", meters.inL);
    put ("inR", meters.inR);
    put ("outL", meters.outL);
    put ("outR", meters.outR);
    put ("clipL", meters.clipL);
    put ("clipR", meters.clipR);
    put ("waveIn", meters.waveIn);
    put ("waveOut", meters.waveOut);
    put ("lufsI", meters.lufsI);
    put ("lufsS", meters.lufsS);
    put ("truePeak", meters.truePeak);
    // clipL and clipR are loaded again here, so if the audio thread publishes between the loads,
    // clipDb may differ from the clip values written above.
    object->setProperty ("clipDb", (double) std::max (meters.clipL.load(), meters.clipR.load()));
    return juce::var (object);
}

juce::var allParamsObject (const juce::AudioProcessor& processor)
{
    auto* object = new juce::DynamicObject();
    for (auto* parameter : processor.getParameters())
    {
        // Parameters that are not ranged cannot be converted to real units and are left out.
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        // getValue is normalised to 0..1, and convertFrom0to1 maps it back to the parameter's own
        // range before the type is checked.
        const float v = ranged->convertFrom0to1 (ranged->getValue());
        const auto id = ranged->getParameterID();
        // A switch counts as on above 0.5. A choice's real value is its index, truncated to an
        // int, so 2.0 becomes 2.
        if (dynamic_cast<const juce::AudioParameterBool*> (ranged) != nullptr)
            object->setProperty (id, v > 0.5f);
        else if (dynamic_cast<const juce::AudioParameterChoice*> (ranged) != nullptr)
            object->setProperty (id, (int) std::trunc (v));
        else
            object->setProperty (id, (double) v);
    }
    return juce::var (object);
}

juce::var viewStateObject (const QuenmireAudioProcessor& processor)
{
    const auto& session = processor.getSession();
    auto* object = new juce::DynamicObject();
    object->setProperty ("easyMode", session.isEasyMode());
    object->setProperty ("scalePercent", session.getUiScale());
    object->setProperty ("designWidth", designWidth);
    object->setProperty ("designHeight", designHeight);
    // Reports the chain's sample rate, not the host's.
    object->setProperty ("sampleRate", processor.getChain().getSampleRate());
    object->setProperty ("version", QUENMIRE_VERSION_STRING);
    object->setProperty ("abSlot", session.getAbSlot());
    object->setProperty ("update", session.getLatestVersion());
    object->setProperty ("updateCheck", session.isUpdateCheckEnabled());
    return juce::var (object);
}
} // namespace ostra
