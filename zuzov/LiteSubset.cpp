#include "zuzov/LiteSubset.h"

#include <iterator>

#include "zuzov/Catalogue.h"

namespace zuzov
{

ry::Lite liteSubset()
{
    ry::Lite lite;
    for (const auto& spec : fxp::list())
        lite.base.push_back (spec.def);

    if (lite.base.size() >= 10)
        lite.base[fxp::mode] = 1.0f;
    if (lite.base.size() > 10)
        lite.base[fxp::detect] = 0.0f;

    for (int pos = 0; pos < (int) std::size (lite::catalogueIndex); ++pos)
        lite.link (pos, lite::catalogueIndex[pos]);

    return lite;
}

} // namespace zuzov
