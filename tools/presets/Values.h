#pragma once

#include <array>

#include "zuzov/PresetsTable.h"

namespace zuzov::presets
{
/** A value a preset sets: the plug-in's parameter id and the preset's value for it, in the parameter's own units. */
struct Value
{
    const char* id;
    double plain;
};

/** What loading a preset sets: its three values, and Bypass off. */
inline std::array<Value, 4> valuesOf (const FactoryPreset& preset)
{
    return { { { "freq", preset.frequencyHz },
               { "thr", preset.thresholdDb },
               { "range", preset.rangeDb },
               { "bypass", 0.0 } } };
}
} // namespace zuzov::presets
