#include "Editor/NativeFunctions.h"

#include "Editor/EditorSize.h"
#include "Editor/HostKeyboardFocus.h"
#include "Editor/MeterFeed.h"
#include "Editor/PresetListObject.h"
#include "Processor/PluginProcessor.h"
#include "Session/NumberValue.h"

#include <cmath>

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

// A number the page sent, as a double the caller can clamp to its range
// without undefined behaviour: the framework's conversion (a number as it
// is, a text parsed, true as 1), with anything that does not come out as a
// finite number (a text that is not a number, NaN, an infinity) reading 0.
double numberArgument (const juce::var& value)
{
    const auto number = numberValue (value);
    return std::isfinite (number) ? number : 0.0;
}

// A switch the page sent: a number is on when it is a finite number other
// than 0; texts and booleans follow the framework's conversion.
bool switchArgument (const juce::var& value)
{
    if (value.isDouble())
        return ! juce::exactlyEqual (numberArgument (value), 0.0);
    return (bool) value;
}

juce::var setEditorScale (Session& session, juce::Component& editor, const Args& args)
{
    if (args.isEmpty())
        return {};

    const auto percent = (int) juce::jlimit (50.0, 200.0, std::trunc (numberArgument (args[0])));
    session.setUiScale (percent);
    const auto size = editorSizeForScale (percent);
    editor.setSize (size.getWidth(), size.getHeight());
    return {};
}

juce::var abSetSlot (Session& session, const Args& args)
{
    if (args.isEmpty())
        return session.getAbSlot();
    return session.selectAbSlot (numberArgument (args[0]) >= 1.0 ? 1 : 0);
}

// The preset natives take at most one argument, the preset name as text,
// and all answer with the preset list.
template <typename Action>
juce::WebBrowserComponent::NativeFunction presetAction (PresetManager& presets, Action action)
{
    return immediate ([&presets, action] (const Args& args) {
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
    table.emplace_back ("setEditorScale", immediate ([&session, &editor] (const Args& args) {
                            return setEditorScale (session, editor, args);
                        }));
    table.emplace_back ("setEasyMode", immediate ([&session] (const Args& args) {
                            if (! args.isEmpty())
                                session.setEasyMode (switchArgument (args[0]));
                            return juce::var();
                        }));
    table.emplace_back ("releaseKeyboardFocus", immediate ([&editor] (const Args&) {
                            releaseKeyboardFocusToHost (editor);
                            return juce::var();
                        }));
    table.emplace_back ("openAccountPage", immediate ([] (const Args&) {
                            juce::URL (QUENMIRE_ACCOUNT_URL).launchInDefaultBrowser();
                            return juce::var();
                        }));
    table.emplace_back ("abSetSlot", immediate ([&session] (const Args& args) { return abSetSlot (session, args); }));
    table.emplace_back ("setUpdateCheck", immediate ([&session] (const Args& args) {
                            if (! args.isEmpty())
                                session.setUpdateCheckEnabled (switchArgument (args[0]));
                            return juce::var();
                        }));
    table.emplace_back ("getPresets", immediate ([&presets] (const Args&) { return presetListObject (presets); }));
    table.emplace_back ("loadPreset",
                        presetAction (presets, [] (PresetManager& m, const juce::String& name) { m.load (name); }));
    table.emplace_back ("savePreset",
                        presetAction (presets, [] (PresetManager& m, const juce::String& name) { m.save (name); }));
    table.emplace_back ("deletePreset",
                        presetAction (presets, [] (PresetManager& m, const juce::String& name) { m.remove (name); }));
    table.emplace_back ("learnBegin", [&session, guard] (const Args&, Completion completion) {
        session.beginLearn ([guard, completion] (std::optional<float> suggestion) {
            if (guard->pageAlive.load())
                completion (learnAnswer (suggestion));
        });
    });
    table.emplace_back ("learnApply", immediate ([&session] (const Args& args) {
                            if (! args.isEmpty())
                                session.applyLearnedDrive (numberArgument (args[0]));
                            return juce::var();
                        }));
    table.emplace_back ("learnCancel", immediate ([&session] (const Args&) {
                            session.cancelLearn();
                            return juce::var();
                        }));

    return table;
}
} // namespace ostra
