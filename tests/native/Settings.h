#pragma once

// A catalogue entry by id, for tests that mean "the default" or "the range" of a setting rather than a number; the
// values themselves are pinned once, in ShellDescriptionTest.

#include <stdexcept>
#include <string>

#include "zuzov/Catalogue.h"

namespace zuzov::testing
{

inline ry::ParamSpec setting (const std::string& id)
{
    for (auto& spec : fxp::list())
        if (spec.id == id)
            return spec;
    throw std::out_of_range ("no setting " + id);
}

inline float defaultOf (const std::string& id)
{
    return setting (id).def;
}

} // namespace zuzov::testing
