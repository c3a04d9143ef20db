#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ry/shell/ParamSpec.h"

namespace ry
{

/** The host range of a continuous parameter: logarithmic for curve 2 (and curve 3 from a positive start), square-law
    for curve 3 from zero, linear otherwise. The custom functions use the ParamSpec's own ends, not the framework's. */
juce::NormalisableRange<float> paramRange (const ParamSpec& spec);

/** A continuous value as the host shows it: integers from 100 up, one decimal from 10, two below, with a decimal point
    in every process locale. No unit. */
juce::String paramText (float value);

/** A typed text as a value: a leading number (its decimal mark a point or a comma, in every process locale), a "k"
    suffix for thousands, seconds typed into milliseconds (and the reverse), clamped to the ParamSpec's range. */
float paramFromText (const ParamSpec& spec, const juce::String& text);

} // namespace ry
