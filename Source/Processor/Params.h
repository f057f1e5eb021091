#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The plug-in's 34 parameters: identifiers, host names, ranges, defaults and
// units, in the order the host sees them. Identifiers are the keys under
// which values travel everywhere (state, presets, relays, the page). This is
// the one list: the parameter layout, the editor's relays and the page's
// table (WebUI/lib/param-table.js, written by the quenmire_param_table tool)
// all come from it.
namespace ostra::params
{
enum class Kind
{
    boolean,
    real,
    choice
};

struct Spec
{
    std::string_view id;
    std::string_view name;      // as the host lists it
    std::string_view shortName; // as the page labels its control
    Kind kind;
    float minimum;
    float maximum;
    float defaultValue; // real units: dB, %, ms, Hz, choice index, 0/1
    float skew;
    std::string_view label;
};

// Index of each parameter in `all`, in host order.
enum Index : std::size_t
{
    charOn,
    punchOn,
    chaosOn,
    clipDrive,
    clipCeiling,
    clipSoftness,
    clipStereoLink,
    clipMix,
    targetOn,
    targetAmount,
    targetSpeed,
    targetMaxDrive,
    charMorph,
    charColor,
    charAsymmetry,
    charHarmonics,
    charBias,
    punchAmount,
    punchSensitivity,
    punchAttack,
    punchRelease,
    punchFocus,
    punchMonitor,
    oversampling,
    truePeak,
    autoGain,
    inputTrim,
    outGain,
    masterRelease,
    channelLink,
    chaosAmount,
    clipMonitor,
    delta,
    bypass,
    count
};

inline constexpr std::array<std::string_view, 5> oversamplingChoices { "Off", "2x", "4x", "8x", "16x" };
inline constexpr int defaultOversamplingIndex = 2;

inline constexpr std::array<Spec, count> all { {
    { "charOn", "Character On", "Character On", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, "" },
    { "punchOn", "Punch Memory On", "Punch Memory On", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, "" },
    { "chaosOn", "Chaos On", "Chaos On", Kind::boolean, 0.0f, 1.0f, 0.0f, 1.0f, "" },
    { "clipDrive", "Drive", "Drive", Kind::real, -24.0f, 24.0f, 0.0f, 1.0f, "dB" },
    { "clipCeiling", "Ceiling", "Ceiling", Kind::real, -12.0f, 0.0f, -0.3f, 1.0f, "dBTP" },
    { "clipSoftness", "Softness", "Softness", Kind::real, 0.0f, 100.0f, 25.0f, 1.0f, "%" },
    { "clipStereoLink", "Stereo Link", "Stereo Link", Kind::real, 0.0f, 100.0f, 100.0f, 1.0f, "%" },
    { "clipMix", "Mix", "Mix", Kind::real, 0.0f, 100.0f, 100.0f, 1.0f, "%" },
    { "targetOn", "Clip Target On", "Clip Target On", Kind::boolean, 0.0f, 1.0f, 0.0f, 1.0f, "" },
    { "targetAmount", "Target", "Target", Kind::real, 0.1f, 6.0f, 1.0f, 1.0f, "dB" },
    { "targetSpeed", "Response", "Response", Kind::real, 0.0f, 100.0f, 40.0f, 1.0f, "%" },
    { "targetMaxDrive", "Max Drive", "Max Drive", Kind::real, 0.0f, 24.0f, 12.0f, 1.0f, "dB" },
    { "charMorph", "Character Morph", "Morph", Kind::real, 0.0f, 100.0f, 0.0f, 1.0f, "%" },
    { "charColor", "Color", "Color", Kind::real, 0.0f, 100.0f, 25.0f, 1.0f, "%" },
    { "charAsymmetry", "Asymmetry", "Asymmetry", Kind::real, 0.0f, 100.0f, 0.0f, 1.0f, "%" },
    { "charHarmonics", "Harmonics", "Harmonics", Kind::real, 0.0f, 100.0f, 0.0f, 1.0f, "%" },
    { "charBias", "Bias", "Bias", Kind::real, -1.0f, 1.0f, 0.0f, 1.0f, "" },
    { "punchAmount", "Punch", "Punch", Kind::real, 0.0f, 100.0f, 0.0f, 1.0f, "%" },
    { "punchSensitivity", "Sensitivity", "Sensitivity", Kind::real, 0.0f, 100.0f, 50.0f, 1.0f, "%" },
    { "punchAttack", "Attack", "Attack", Kind::real, 0.1f, 50.0f, 3.0f, 0.35f, "ms" },
    { "punchRelease", "Release", "Release", Kind::real, 10.0f, 500.0f, 120.0f, 0.5f, "ms" },
    { "punchFocus", "Freq Focus", "Freq Focus", Kind::real, 20.0f, 20000.0f, 20.0f, 0.3f, "Hz" },
    { "punchMonitor", "Transient Monitor", "Transient Monitor", Kind::boolean, 0.0f, 1.0f, 0.0f, 1.0f, "" },
    { "oversampling", "Oversampling", "Oversampling", Kind::choice, 0.0f, 4.0f, 2.0f, 1.0f, "" },
    { "truePeak", "True Peak", "True Peak", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, "" },
    { "autoGain", "Auto Gain", "Auto Gain", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, "" },
    { "inputTrim", "Input Trim", "Input Trim", Kind::real, -24.0f, 24.0f, 0.0f, 1.0f, "dB" },
    { "outGain", "Output", "Output", Kind::real, -24.0f, 24.0f, 0.0f, 1.0f, "dB" },
    { "masterRelease", "Release", "Release", Kind::real, 1.0f, 500.0f, 120.0f, 0.35f, "ms" },
    { "channelLink", "Channel Link", "Channel Link", Kind::real, 0.0f, 100.0f, 100.0f, 1.0f, "%" },
    { "chaosAmount", "Chaos Amount", "Amount", Kind::real, 0.0f, 100.0f, 0.0f, 1.0f, "%" },
    { "clipMonitor", "Clip Monitor", "Clip Monitor", Kind::boolean, 0.0f, 1.0f, 0.0f, 1.0f, "" },
    { "delta", "Delta", "Delta", Kind::boolean, 0.0f, 1.0f, 0.0f, 1.0f, "" },
    { "bypass", "Bypass", "Bypass", Kind::boolean, 0.0f, 1.0f, 0.0f, 1.0f, "" },
} };

// Looks an identifier up; returns count when it is not a parameter.
constexpr std::size_t indexOf (std::string_view id) noexcept
{
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].id == id)
            return i;
    return count;
}

static_assert (all[clipDrive].id == "clipDrive" && all[bypass].id == "bypass" && all[oversampling].id == "oversampling",
               "Index enum and table must stay in the same order");
} // namespace ostra::params
