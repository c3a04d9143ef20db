#include "HostParameters.h"

#include <cmath>

#include "zuzov/SettingsTable.h"

namespace
{
Edition chosen = Edition::lite;

// Our curves as the VST3 wrapper hands them to hosts: logarithmic for the log curve, and for the time curve when
// its range starts above zero (from zero it is square-law).
bool logarithmic (const HostParameters::Spec& spec)
{
    return spec.curve == ry::ParamSpec::logarithmic || (spec.curve == ry::ParamSpec::time && spec.min > 0.0f);
}

juce::String hostId (PluginFormatKind format, const juce::String& id)
{
    if (format == PluginFormatKind::lv2)
        return "des:" + HostParameters::lv2Uri() + ":" + id;

    // The VST3 wrapper's parameter id: the id's hash, kept positive for hosts that read it as signed.
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* findById (juce::AudioPluginInstance& instance, const juce::String& id)
{
    for (auto* param : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param))
            if (hosted->getParameterID() == id)
                return param;

    return nullptr;
}
} // namespace

void HostParameters::useEdition (Edition e)
{
    chosen = e;
}

Edition HostParameters::edition()
{
    return chosen;
}

juce::String HostParameters::lv2Uri()
{
    return chosen == Edition::full ? ZUZOV_FULL_LV2_URI : ZUZOV_LV2_URI;
}

// The edition's host parameters, in host order, as the settings table the plug-ins were built from describes them:
// the Lite's shown settings under their display names, or every setting under its host name.
const std::vector<HostParameters::Spec>& HostParameters::specs()
{
    const auto make = [] (Edition e)
    {
        std::vector<Spec> specs;
        const auto add = [&specs] (const zuzov::fxp::table::Setting& s, const char* name)
        {
            Spec spec { s.id, name, s.min, s.max, s.curve, s.kind == ry::ParamSpec::toggle, {} };
            for (int c = 0; c < s.choiceCount; ++c)
                spec.choices.push_back (s.choices[c]);
            specs.push_back (spec);
        };
        if (e == Edition::lite)
            for (const auto& shown : zuzov::lite::table::shown)
                add (zuzov::fxp::table::settings[shown.index], shown.name);
        else
            for (const auto& s : zuzov::fxp::table::settings)
                add (s, s.hostName);
        return specs;
    };
    static const std::vector<Spec> lite = make (Edition::lite), full = make (Edition::full);
    return chosen == Edition::full ? full : lite;
}

int HostParameters::count()
{
    return (int) specs().size();
}

int HostParameters::bypass()
{
    for (int i = 0; i < count(); ++i)
        if (specs()[(size_t) i].toggle)
            return i;
    return -1;
}

int HostParameters::key()
{
    return indexOf ("key");
}

int HostParameters::indexOf (const juce::String& id)
{
    for (int i = 0; i < count(); ++i)
        if (id == specs()[(size_t) i].id)
            return i;
    return -1;
}

const HostParameters::Values& HostParameters::defaults()
{
    const auto make = [] (Edition e)
    {
        Values plain;
        if (e == Edition::lite)
            for (const auto& shown : zuzov::lite::table::shown)
                plain.push_back (zuzov::fxp::table::settings[shown.index].def);
        else
            for (const auto& s : zuzov::fxp::table::settings)
                plain.push_back (s.def);
        return plain;
    };
    static const Values lite = make (Edition::lite), full = make (Edition::full);
    return chosen == Edition::full ? full : lite;
}

HostParameters::HostParameters (juce::AudioPluginInstance& instance, PluginFormatKind formatIn)
    : format (formatIn), params ((size_t) count(), nullptr)
{
    for (int i = 0; i < count(); ++i)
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
    return p == nullptr ? std::nanf ("") : fromNormalised (index, p->getValue());
}

bool HostParameters::samePlain (int index, float a, float b)
{
    const auto& spec = specs()[(size_t) index];
    return std::abs (a - b) <= 1.0e-4f * (spec.max - spec.min);
}

float HostParameters::toNormalised (int index, float plainValue) const
{
    const auto& spec = specs()[(size_t) index];
    const float v = juce::jlimit (spec.min, spec.max, plainValue);

    if (spec.toggle)
        return v > 0.5f ? 1.0f : 0.0f;

    if (! spec.choices.empty())
        return std::round (v) / spec.max;

    const float t = (v - spec.min) / (spec.max - spec.min);
    if (format != PluginFormatKind::vst3)
        return t;
    if (logarithmic (spec))
        return (float) (std::log ((double) v / spec.min) / std::log ((double) spec.max / spec.min));
    if (spec.curve == ry::ParamSpec::time)
        return std::sqrt (t);
    return t;
}

float HostParameters::fromNormalised (int index, float normalised) const
{
    const auto& spec = specs()[(size_t) index];
    const float n = juce::jlimit (0.0f, 1.0f, normalised);

    if (spec.toggle)
        return n > 0.5f ? 1.0f : 0.0f;

    if (! spec.choices.empty())
        return std::round (n * spec.max);

    if (format == PluginFormatKind::vst3 && logarithmic (spec))
        return (float) (spec.min * std::pow ((double) spec.max / spec.min, (double) n));
    if (format == PluginFormatKind::vst3 && spec.curve == ry::ParamSpec::time)
        return spec.min + (spec.max - spec.min) * n * n;

    return spec.min + (spec.max - spec.min) * n;
}
