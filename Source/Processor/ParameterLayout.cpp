#include "Processor/ParameterLayout.h"

#include "Processor/Params.h"

namespace ostra
{
namespace
{
juce::String toString (std::string_view s)
{
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

void addBool (juce::AudioProcessorValueTreeState::ParameterLayout& layout, std::string_view identifier,
              std::string_view name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { toString (identifier), 1 },
                                                            toString (name), defaultValue));
}

void addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout, std::string_view identifier,
               std::string_view name, float minimum, float maximum, float defaultValue, float skew,
               std::string_view label)
{
    layout.add (
        std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { toString (identifier), 1 }, toString (name),
                                                     juce::NormalisableRange<float> (minimum, maximum, 0.0f, skew),
                                                     defaultValue,
                                                     juce::AudioParameterFloatAttributes().withLabel (
                                                         toString (label))));
}

void addChoice (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const params::Spec& spec)
{
    juce::StringArray items;
    for (auto item : params::oversamplingChoices)
        items.add (toString (item));

    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { toString (spec.id), 1 },
                                                              toString (spec.name), items, (int) spec.defaultValue));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : params::all)
    {
        switch (spec.kind)
        {
            case params::Kind::boolean: addBool (layout, spec.id, spec.name, spec.defaultValue > 0.5f); break;
            case params::Kind::real:
                addFloat (layout, spec.id, spec.name, spec.minimum, spec.maximum, spec.defaultValue, spec.skew,
                          spec.label);
                break;
            case params::Kind::choice: addChoice (layout, spec); break;
        }
    }

    return layout;
}
} // namespace ostra
