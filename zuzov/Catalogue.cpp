#include "zuzov/Catalogue.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace
{
ry::ParamSpec continuous (std::string id, std::string name, std::string unit, float min, float max, float def,
                          int curve)
{
    ry::ParamSpec p;
    p.id = std::move (id);
    p.name = std::move (name);
    p.kind = ry::ParamSpec::continuous;
    p.min = min;
    p.max = max;
    p.def = def;
    p.unit = std::move (unit);
    p.mappingHint = curve;
    return p;
}

ry::ParamSpec choice (std::string id, std::string name, std::vector<std::string> choices, int def)
{
    ry::ParamSpec p;
    p.id = std::move (id);
    p.name = std::move (name);
    p.kind = ry::ParamSpec::choice;
    p.min = 0.0f;
    p.max = (float) std::max (1, (int) choices.size() - 1); // a range needs two ends even with one choice
    p.def = (float) def;
    p.choices = std::move (choices);
    return p;
}

ry::ParamSpec toggle (std::string id, std::string name)
{
    ry::ParamSpec p;
    p.id = std::move (id);
    p.name = std::move (name);
    p.kind = ry::ParamSpec::toggle;
    return p;
}

ry::ParamSpec renamed (ry::ParamSpec p, std::string name)
{
    p.name = std::move (name);
    return p;
}
} // namespace

namespace fxp
{
std::vector<ry::ParamSpec> list()
{
    using C = ry::ParamSpec;
    return {
        continuous ("freq", "FREQUENCY", "Hz", 2000.0f, 12000.0f, 6500.0f, C::logarithmic),
        continuous ("width", "WIDTH", "oct", 0.3f, 3.0f, 1.2f, C::logarithmic),
        continuous ("thr", "THRESHOLD", "dB", -60.0f, 0.0f, -14.0f, C::decibel),
        continuous ("range", "RANGE", "dB", 0.0f, 24.0f, 8.0f, C::decibel),
        continuous ("rel", "RELEASE", "ms", 10.0f, 500.0f, 60.0f, C::time),
        continuous ("mix", "MIX", "%", 0.0f, 100.0f, 100.0f, C::linear),
        continuous ("out", "OUTPUT", "dB", -24.0f, 24.0f, 0.0f, C::decibel),
        continuous ("look", "LOOKAHEAD", "ms", 0.0f, 10.0f, 2.0f, C::time),
        continuous ("link", "STEREO LINK", "%", 0.0f, 100.0f, 100.0f, C::linear),
        choice ("mode", "Reduce", { "Wideband", "Split band", "Dynamic bell" }, 1),
        choice ("detect", "Detect", { "Relative", "Absolute" }, 0),
        toggle ("bypass", "Bypass"),
    };
}
} // namespace fxp

namespace lite
{
std::vector<ry::ParamSpec> params()
{
    static const char* const names[] = { "Frequency", "Threshold", "Range", "Bypass" };
    static_assert (std::size (names) == std::size (catalogueIndex));

    const auto all = fxp::list();
    std::vector<ry::ParamSpec> shown;
    for (size_t pos = 0; pos < std::size (catalogueIndex); ++pos)
        shown.push_back (renamed (all[(size_t) catalogueIndex[pos]], names[pos]));
    return shown;
}
} // namespace lite
