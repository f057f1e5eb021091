// Feeds arbitrary JSON arrays, as the page's argument lists, to every native
// function the page can call, and checks after each call that the processor
// is still sound: one answer, parameters finite and in range, settings in
// range, and a state that saves and restores to itself.
#include "FuzzSupport.h"

#include "Editor/NativeFunctions.h"

namespace
{
// Inputs the framework's JSON parser itself cannot take, which the page's
// calls never hold: nesting beyond `maxDepth` (it recurses once per level),
// and integers of more than 18 digits (it overflows a signed 64-bit
// accumulator on them, which is undefined behaviour in the framework, not
// in the plug-in). They are not run.
bool parserCanTake (const uint8_t* data, size_t size, int maxDepth)
{
    int depth = 0, digits = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == '[' || data[i] == '{')
            ++depth;
        else if (data[i] == ']' || data[i] == '}')
            --depth;
        digits = (data[i] >= '0' && data[i] <= '9') ? digits + 1 : 0;
        if (depth > maxDepth || digits > 18)
            return false;
    }
    return true;
}

void removeUserPresets (ostra::PresetManager& presets)
{
    for (const auto& f : presets.getPresetFolder().findChildFiles (juce::File::findFiles, false, "*"))
        f.deleteFile();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size)
        || ! parserCanTake (data, size, 64))
        return -1;

    juce::var parsed;
    if (juce::JSON::parse (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size), parsed).failed()
        || ! parsed.isArray())
        return -1;
    const auto args = *parsed.getArray();

    auto& fuzz = FuzzProcessor::get();
    static juce::Component editor;
    static auto table = ostra::makeNativeFunctions (fuzz.processor, editor, std::make_shared<ostra::PageGuard>());

    for (auto& [id, function] : table)
    {
        if (id.toString() == "openAccountPage")
            continue; // would start a browser
        // A learn answers later, during another call: count into storage
        // that outlives this one.
        auto answers = std::make_shared<int> (0);
        function (args, [answers] (juce::var) { ++*answers; });
        if (id.toString() != "learnBegin" && *answers != 1)
        {
            std::fprintf (stderr, "%s answered %d times\n", id.toString().toRawUTF8(), *answers);
            std::abort();
        }
        checkProcessorIsSound (fuzz.processor);
    }

    fuzz.processor.getSession().cancelLearn();
    removeUserPresets (fuzz.processor.getSession().getPresetManager());
    checkStateRoundTrips (fuzz.processor);
    return 0;
}
