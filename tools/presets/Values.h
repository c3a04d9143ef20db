#pragma once

#include <vector>

#include <juce_core/juce_core.h>

#include "zuzov/PresetsTable.h"
#include "zuzov/SettingsTable.h"

namespace zuzov::presets
{
/** A value a preset sets: the plug-in's parameter id and the preset's value for it, in the parameter's own units.
    `steps` is a choice's last index (a toggle's 1), set where the value goes to the host as a step rather than as
    typed text; 0 for the rest. */
struct Value
{
    const char* id;
    double plain;
    int steps = 0;
};

/** One factory preset as the makers write it. */
struct Preset
{
    const char* name;
    const char* label;
    std::vector<Value> values;
};

/** The plug-in the presets are for: its LV2 URI and its factory presets, in the order hosts list them. */
struct Edition
{
    juce::String lv2Uri;
    std::vector<Preset> presets;
};

/** The Lite's: each preset sets its three values, and Bypass off. */
inline Edition liteEdition()
{
    Edition edition { ZUZOV_LV2_URI, {} };
    for (const auto& p : factoryPresets)
        edition.presets.push_back (
            { p.name,
              p.label,
              { { "freq", p.frequencyHz }, { "thr", p.thresholdDb }, { "range", p.rangeDb }, { "bypass", 0.0 } } });
    return edition;
}

/** The full edition's: each preset sets every setting (Bypass off). */
inline Edition fullEdition()
{
    Edition edition { ZUZOV_FULL_LV2_URI, {} };
    for (const auto& p : full::factoryPresets)
    {
        Preset preset { p.name, p.label, {} };
        for (int i = 0; i < fxp::count; ++i)
        {
            const auto& s = fxp::table::settings[i];
            const int steps = s.kind == ry::ParamSpec::continuous ? 0 : (int) s.max;
            preset.values.push_back ({ s.id, p.values[i], steps });
        }
        edition.presets.push_back (std::move (preset));
    }
    return edition;
}
} // namespace zuzov::presets
