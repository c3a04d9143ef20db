/*
 * Fills a base value per catalogue entry, then links each shown position to its catalogue index.
 */
#include "zuzov/LiteSubset.h"

#include "zuzov/Catalogue.h"

namespace zuzov
{

ry::Lite liteSubset()
{
    ry::Lite subset;
    for (const auto& spec : fxp::list())
        subset.base.push_back (spec.def);

    // Runs after the defaults, since these indices must already exist in base.
    for (const auto& held : lite::table::fixed)
        subset.base[(size_t) held.index] = held.value;

    // pos matches the order of lite::params(), which walks the same table.
    for (int pos = 0; pos < (int) lite::table::shown.size(); ++pos)
        subset.link (pos, lite::table::shown[(size_t) pos].index);

    return subset;
}

} // namespace zuzov
