#include "zuzov/Catalogue.h"

namespace zuzov::fxp
{
std::vector<ry::ParamSpec> list()
{
    std::vector<ry::ParamSpec> all;
    for (const auto& setting : table::settings)
    {
        ry::ParamSpec p;
        p.id = setting.id;
        p.name = setting.name;
        p.kind = setting.kind;
        p.min = setting.min;
        p.max = setting.max;
        p.def = setting.def;
        // A choiceCount of 0 leaves the list empty.
        p.choices.assign (setting.choices, setting.choices + setting.choiceCount);
        p.unit = setting.unit;
        p.mappingHint = setting.curve;
        all.push_back (std::move (p));
    }
    return all;
}
} // namespace zuzov::fxp

namespace zuzov::lite
{
// Each shown entry is its catalogue entry whole, under its display name.
std::vector<ry::ParamSpec> params()
{
    const auto all = fxp::list();
    std::vector<ry::ParamSpec> shown;
    for (const auto& entry : table::shown)
    {
        // Unchecked access: each index must be below all.size().
        shown.push_back (all[(size_t) entry.index]);
        shown.back().name = entry.name;
    }
    return shown;
}
} // namespace zuzov::lite

namespace zuzov::full
{
// The host's names are the settings table's; everything else is the catalogue entry's.
std::vector<ry::ParamSpec> params()
{
    auto all = fxp::list();
    for (size_t i = 0; i < all.size(); ++i)
        all[i].name = fxp::table::settings[i].hostName;
    return all;
}
} // namespace zuzov::full
