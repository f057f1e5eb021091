#include "NativeFunctions.h"

#include "HostKeyboardFocus.h"
#include "MeterFeed.h"
#include "PluginProcessor.h"

namespace ostra
{
namespace
{
using Args = juce::Array<juce::var>;
using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;

// Wraps a function that answers at once.
template <typename Fn>
juce::WebBrowserComponent::NativeFunction immediate (Fn fn)
{
    return [fn] (const Args& args, Completion completion) { completion (fn (args)); };
}

juce::var setEditorScale (QuenmireAudioProcessor& processor, juce::Component& editor, const Args& args)
{
    if (args.isEmpty())
        return {};

    // Percent arrives as any JSON value; doubles beyond int range must not
    // overflow the conversion.
    const double requested = (double) args[0];
    const int percent = std::isfinite (requested) ? (int) juce::jlimit (50.0, 200.0, std::trunc (requested)) : 50;
    processor.setUiScale (percent);
    const auto size = editorSizeForScale (percent);
    editor.setSize (size.getWidth(), size.getHeight());
    return {};
}
} // namespace

juce::Rectangle<int> editorSizeForScale (int percent)
{
    return { juce::roundToInt (designWidth * percent / 100.0), juce::roundToInt (designHeight * percent / 100.0) };
}

juce::var viewStateObject (const QuenmireAudioProcessor& processor)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("easyMode", processor.isEasyMode());
    object->setProperty ("scalePercent", processor.getUiScale());
    object->setProperty ("designWidth", designWidth);
    object->setProperty ("designHeight", designHeight);
    object->setProperty ("sampleRate", processor.getPreparedSampleRate());
    object->setProperty ("version", QUENMIRE_VERSION_STRING);
    object->setProperty ("abSlot", processor.getAbSlot());
    object->setProperty ("update", processor.getLatestVersion());
    object->setProperty ("updateCheck", processor.isUpdateCheckEnabled());
    return juce::var (object);
}

NativeFunctionTable makeNativeFunctions (QuenmireAudioProcessor& processor, juce::Component& editor,
                                         std::shared_ptr<PageGuard> guard)
{
    auto& p = processor;
    NativeFunctionTable table;

    table.emplace_back ("getMeters", immediate ([&p] (const Args&) { return meterObject (p.getMeters()); }));
    table.emplace_back ("getAllParams", immediate ([&p] (const Args&) { return allParamsObject (p); }));
    table.emplace_back ("getViewState", immediate ([&p] (const Args&) { return viewStateObject (p); }));
    table.emplace_back ("setEditorScale", immediate ([&p, &editor] (const Args& args) { return setEditorScale (p, editor, args); }));
    table.emplace_back ("setEasyMode", immediate ([&p] (const Args& args)
    {
        if (! args.isEmpty())
            p.setEasyMode ((bool) args[0]);
        return juce::var();
    }));
    table.emplace_back ("releaseKeyboardFocus", immediate ([&editor] (const Args&)
    {
        releaseKeyboardFocusToHost (editor);
        return juce::var();
    }));
    table.emplace_back ("openAccountPage", immediate ([] (const Args&)
    {
        juce::URL (QUENMIRE_ACCOUNT_URL).launchInDefaultBrowser();
        return juce::var();
    }));
    table.emplace_back ("abSetSlot", immediate ([&p] (const Args& args) { return p.abSetSlot (args); }));
    table.emplace_back ("setUpdateCheck", immediate ([&p] (const Args& args) { return p.setUpdateCheck (args); }));
    table.emplace_back ("getPresets", immediate ([&p] (const Args& args) { return p.getPresetManager().getPresets (args); }));
    table.emplace_back ("loadPreset", immediate ([&p] (const Args& args) { return p.getPresetManager().loadPreset (args); }));
    table.emplace_back ("savePreset", immediate ([&p] (const Args& args) { return p.getPresetManager().savePreset (args); }));
    table.emplace_back ("deletePreset", immediate ([&p] (const Args& args) { return p.getPresetManager().deletePreset (args); }));
    table.emplace_back ("learnBegin", [&p, guard] (const Args& args, Completion completion)
    {
        p.learnBegin (args, [guard, completion] (juce::var result)
        {
            if (guard->pageAlive.load())
                completion (result);
        });
    });
    table.emplace_back ("learnApply", immediate ([&p] (const Args& args) { return p.learnApply (args); }));
    table.emplace_back ("learnCancel", immediate ([&p] (const Args& args) { return p.learnCancel (args); }));

    return table;
}
} // namespace ostra
