#include "Editor/NativeFunctions.h"

#include "Editor/EditorSize.h"
#include "Editor/HostKeyboardFocus.h"
#include "Editor/MeterFeed.h"
#include "Editor/PresetListObject.h"
#include "Processor/PluginProcessor.h"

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

juce::var setEditorScale (Session& session, juce::Component& editor, const Args& args)
{
    if (args.isEmpty())
        return {};

    // Percent arrives as any JSON value; doubles beyond int range must not
    // overflow the conversion.
    const double requested = (double) args[0];
    const int percent = std::isfinite (requested) ? (int) juce::jlimit (50.0, 200.0, std::trunc (requested)) : 50;
    session.setUiScale (percent);
    const auto size = editorSizeForScale (percent);
    editor.setSize (size.getWidth(), size.getHeight());
    return {};
}

juce::var abSetSlot (Session& session, const Args& args)
{
    if (args.isEmpty())
        return session.getAbSlot();
    return session.selectAbSlot ((int) args[0] >= 1 ? 1 : 0);
}

// The preset natives take at most one argument, the preset name as text,
// and all answer with the preset list.
template <typename Action>
juce::WebBrowserComponent::NativeFunction presetAction (PresetManager& presets, Action action)
{
    return immediate ([&presets, action] (const Args& args)
    {
        if (! args.isEmpty())
            action (presets, args[0].toString());
        return presetListObject (presets);
    });
}

juce::var learnAnswer (std::optional<float> suggestion)
{
    if (! suggestion)
        return {};
    auto* answer = new juce::DynamicObject();
    answer->setProperty ("drive", (double) *suggestion);
    return juce::var (answer);
}
} // namespace

NativeFunctionTable makeNativeFunctions (QuenmireAudioProcessor& processor, juce::Component& editor,
                                         std::shared_ptr<PageGuard> guard)
{
    auto& p = processor;
    auto& session = processor.getSession();
    auto& presets = session.getPresetManager();
    NativeFunctionTable table;

    table.emplace_back ("getMeters", immediate ([&p] (const Args&) { return meterObject (p.getMeters()); }));
    table.emplace_back ("getAllParams", immediate ([&p] (const Args&) { return allParamsObject (p); }));
    table.emplace_back ("getViewState", immediate ([&p] (const Args&) { return viewStateObject (p); }));
    table.emplace_back ("setEditorScale", immediate ([&session, &editor] (const Args& args)
    {
        return setEditorScale (session, editor, args);
    }));
    table.emplace_back ("setEasyMode", immediate ([&session] (const Args& args)
    {
        if (! args.isEmpty())
            session.setEasyMode ((bool) args[0]);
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
    table.emplace_back ("abSetSlot", immediate ([&session] (const Args& args) { return abSetSlot (session, args); }));
    table.emplace_back ("setUpdateCheck", immediate ([&session] (const Args& args)
    {
        if (! args.isEmpty())
            session.setUpdateCheckEnabled ((bool) args[0]);
        return juce::var();
    }));
    table.emplace_back ("getPresets", immediate ([&presets] (const Args&) { return presetListObject (presets); }));
    table.emplace_back ("loadPreset", presetAction (presets, [] (PresetManager& m, const juce::String& name) { m.load (name); }));
    table.emplace_back ("savePreset", presetAction (presets, [] (PresetManager& m, const juce::String& name) { m.save (name); }));
    table.emplace_back ("deletePreset", presetAction (presets, [] (PresetManager& m, const juce::String& name) { m.remove (name); }));
    table.emplace_back ("learnBegin", [&session, guard] (const Args&, Completion completion)
    {
        session.beginLearn ([guard, completion] (std::optional<float> suggestion)
        {
            if (guard->pageAlive.load())
                completion (learnAnswer (suggestion));
        });
    });
    table.emplace_back ("learnApply", immediate ([&session] (const Args& args)
    {
        if (! args.isEmpty())
            session.applyLearnedDrive ((float) (double) args[0]);
        return juce::var();
    }));
    table.emplace_back ("learnCancel", immediate ([&session] (const Args&)
    {
        session.cancelLearn();
        return juce::var();
    }));

    return table;
}
} // namespace ostra
