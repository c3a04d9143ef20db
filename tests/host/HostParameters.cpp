/*
 * Ties the plug-in's settings to the parameter objects a host exposes, and converts between plain
 * units and the 0 to 1 values those objects carry. The constructor looks up each id once and keeps
 * raw pointers, so the plug-in instance must outlive this object. specs(), defaults() and params
 * share one index order, that of the Lite's shown list, so an index is valid across them.
 */
#include "HostParameters.h"

#include <cmath>

#include "zuzov/SettingsTable.h"

namespace
{
constexpr const char* lv2Uri = ZUZOV_LV2_URI;

juce::String hostId (PluginFormatKind format, const juce::String& id)
{
    if (format == PluginFormatKind::lv2)
        return "des:" + juce::String (lv2Uri) + ":" + id;

    // The VST3 wrapper's parameter id: the id's hash, kept positive for hosts that read it as signed.
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

// Parameters that are not hosted ones carry no id and are passed over.
juce::AudioProcessorParameter* findById (juce::AudioPluginInstance& instance, const juce::String& id)
{
    for (auto* param : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param))
            if (hosted->getParameterID() == id)
                return param;

    return nullptr;
}
} // namespace

// The Lite's shown settings, in host order, as the settings table the plug-in was built from describes them.
const std::array<HostParameters::Spec, HostParameters::count>& HostParameters::specs()
{
    // A change in the number of shown settings stops the build here, before the hand-written count
    // and bypass position can go out of step.
    static_assert (zuzov::lite::table::shown.size() == count);
    static const std::array<Spec, count> table = []
    {
        std::array<Spec, count> specs {};
        for (size_t i = 0; i < specs.size(); ++i)
        {
            const auto& s = zuzov::fxp::table::settings[zuzov::lite::table::shown[i].index];
            specs[i] = { s.id, s.min, s.max, s.curve == ry::ParamSpec::logarithmic, s.kind == ry::ParamSpec::toggle };
        }
        return specs;
    }();
    return table;
}

const HostParameters::Values& HostParameters::defaults()
{
    static const Values values = []
    {
        Values plain {};
        for (size_t i = 0; i < plain.size(); ++i)
            plain[i] = zuzov::fxp::table::settings[zuzov::lite::table::shown[i].index].def;
        return plain;
    }();
    return values;
}

juce::AudioProcessorParameter* HostParameters::find (juce::AudioPluginInstance& instance, PluginFormatKind format,
                                                     const juce::String& id)
{
    return findById (instance, hostId (format, id));
}

HostParameters::HostParameters (juce::AudioPluginInstance& instance, PluginFormatKind formatIn) : format (formatIn)
{
    // A failed lookup does not end the loop: its slot stays null and its id joins the list that
    // missing() returns.
    for (int i = 0; i < count; ++i)
    {
        const juce::String id = specs()[(size_t) i].id;
        const bool viaBypass = specs()[(size_t) i].toggle;
        auto* found = findById (instance, hostId (format, id));

        // Under VST3 the host's bypass must be our own parameter, not one the host invented.
        if (viaBypass && format == PluginFormatKind::vst3 && found != instance.getBypassParameter())
            found = nullptr;

        if (found == nullptr)
            problem << (problem.isEmpty() ? "" : ", ") << id;

        params[(size_t) i] = found;
    }
}

void HostParameters::setPlain (int index, float plainValue)
{
    if (auto* p = params[(size_t) index])
        p->setValue (toNormalised (index, plainValue));
}

float HostParameters::plain (int index) const
{
    const auto* p = params[(size_t) index];
    // NaN marks a missing parameter; samePlain() is false for it, so it cannot pass as a correct
    // value.
    return p == nullptr ? std::nanf ("") : fromNormalised (index, p->getValue());
}

bool HostParameters::samePlain (int index, float a, float b)
{
    const auto& spec = specs()[(size_t) index];
    // The tolerance scales with the range: a span of 10 allows a difference of 0.001.
    return std::abs (a - b) <= 1.0e-4f * (spec.max - spec.min);
}

float HostParameters::toNormalised (int index, float plainValue) const
{
    const auto& spec = specs()[(size_t) index];
    const float v = juce::jlimit (spec.min, spec.max, plainValue);

    if (spec.toggle)
        return v > 0.5f ? 1.0f : 0.0f;

    // Equal ratios take equal steps: with limits 20 and 20000, a value of 200 gives log 10 / log
    // 1000 = 0.333, where the linear map below gives 0.009. Both limits must be above zero.
    if (spec.logarithmic && format == PluginFormatKind::vst3)
        return (float) (std::log ((double) v / spec.min) / std::log ((double) spec.max / spec.min));

    return (v - spec.min) / (spec.max - spec.min);
}

float HostParameters::fromNormalised (int index, float normalised) const
{
    const auto& spec = specs()[(size_t) index];
    const float n = juce::jlimit (0.0f, 1.0f, normalised);

    if (spec.toggle)
        return n > 0.5f ? 1.0f : 0.0f;

    // The inverse of toNormalised(): with the same limits, 0.333 gives about 20 * 1000^0.333 =
    // 200.
    if (spec.logarithmic && format == PluginFormatKind::vst3)
        return (float) (spec.min * std::pow ((double) spec.max / spec.min, (double) n));

    return spec.min + (spec.max - spec.min) * n;
}
