#pragma once

#include <vector>

#include "ry/shell/ParamSpec.h"
#include "zuzov/SettingsTable.h"

/** The de-esser's settings in catalogue order, made from zuzov/settings.json. The signal code reads each
    setting at its index (fxp::Index, from the same file). */
namespace zuzov::fxp
{
/** The catalogue entries, built anew on each call. */
std::vector<ry::ParamSpec> list();
} // namespace zuzov::fxp

/** The four entries this Lite edition shows the host and the face, with their display names, in host order. */
namespace zuzov::lite
{
std::vector<ry::ParamSpec> params();
} // namespace zuzov::lite

/** Every catalogue entry under the name hosts list it by, in catalogue order: the full edition's host parameters. */
namespace zuzov::full
{
std::vector<ry::ParamSpec> params();
} // namespace zuzov::full
