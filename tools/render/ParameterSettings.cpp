#include "ParameterSettings.h"

#include <cmath>
#include <cstdlib>

namespace ostra::render
{
namespace
{
// The whole text must be a finite number: "6dB", "1,5" or "nan" are refused.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<float> parseSwitch (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    if (t == "on" || t == "true" || t == "yes" || t == "1")
        return 1.0f;
    if (t == "off" || t == "false" || t == "no" || t == "0")
        return 0.0f;
    return std::nullopt;
}

std::optional<float> parseChoice (const juce::AudioParameterChoice& choice, const juce::String& text)
{
    const auto trimmed = text.trim();
    for (int i = 0; i < choice.choices.size(); ++i)
        if (choice.choices[i].equalsIgnoreCase (trimmed))
            return (float) i;

    if (trimmed.isEmpty() || trimmed.length() > 3 || ! trimmed.containsOnly ("0123456789"))
        return std::nullopt;
    const int index = trimmed.getIntValue();
    if (index >= choice.choices.size())
        return std::nullopt;
    return (float) index;
}

juce::String formatNumber (float value)
{
    return juce::String::formatted ("%g", (double) value);
}
} // namespace

std::optional<float> parseParameterValue (juce::RangedAudioParameter& parameter, const juce::String& text,
                                          juce::String& error)
{
    const auto id = parameter.getParameterID();

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        if (auto value = parseSwitch (text))
            return value;
        error = id + "=" + text + ": a switch takes on/off, true/false, yes/no or 1/0";
        return std::nullopt;
    }

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        if (auto value = parseChoice (*choice, text))
            return value;
        error = id + "=" + text + ": takes an index from 0 to " + juce::String (choice->choices.size() - 1)
            + " or one of " + choice->choices.joinIntoString (", ");
        return std::nullopt;
    }

    const auto& range = parameter.getNormalisableRange();
    const auto label = parameter.getLabel().isNotEmpty() ? " " + parameter.getLabel() : juce::String();
    const auto number = parseNumber (text);
    if (! number)
    {
        error = id + "=" + text + ": not a number (" + id + " is in" + (label.isNotEmpty() ? label : " plain numbers")
            + ")";
        return std::nullopt;
    }
    if (*number < range.start || *number > range.end)
    {
        error = id + "=" + text + ": outside " + formatNumber (range.start) + " to " + formatNumber (range.end) + label;
        return std::nullopt;
    }
    return (float) *number;
}

juce::String applySettings (juce::AudioProcessorValueTreeState& store, const std::vector<ParameterSetting>& settings)
{
    for (const auto& setting : settings)
    {
        const auto id = juce::String::fromUTF8 (setting.id.c_str());
        auto* parameter = store.getParameter (id);
        if (parameter == nullptr)
            return "no parameter with the id '" + id + "'";

        juce::String error;
        const auto value = parseParameterValue (*parameter, juce::String::fromUTF8 (setting.value.c_str()), error);
        if (! value)
            return error;

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (*value));
    }
    return {};
}
} // namespace ostra::render
