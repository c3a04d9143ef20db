#pragma once

#include <string>
#include <vector>

namespace ry
{

/** The description of one parameter, in the parameter's own units (hertz, decibels, milliseconds, percent, octaves;
    a choice as its index; a toggle as 0 or 1). Normalisation to 0..1 exists only between the shell and the host. */
struct ParamSpec
{
    enum Kind { continuous = 0, choice = 1, toggle = 2 };
    enum Curve { automatic = 0, linear = 1, logarithmic = 2, time = 3, decibel = 4 };

    std::string id;
    std::string name;
    int kind = continuous;
    float min = 0.0f;
    float max = 1.0f;
    float def = 0.0f;
    std::vector<std::string> choices;
    std::string unit;
    int mappingHint = automatic;

    /** The curve actually used for the range: the hint, or one guessed from the unit when the hint is automatic;
        linear whenever the chosen curve cannot serve (a log curve from zero, a choice, a toggle, an empty range). */
    int mapping() const;
};

} // namespace ry
