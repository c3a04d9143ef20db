#pragma once

#include <vector>

#include "ry/shell/ParamSpec.h"

/** The de-esser's twelve settings in catalogue order. The signal code reads each setting at its index here. */
namespace fxp
{
enum Index { freq, width, thr, range, rel, mix, out, look, link, mode, detect, bypass, count };

/** The twelve catalogue entries, built anew on each call. */
std::vector<ry::ParamSpec> list();
} // namespace fxp

/** The four entries this Lite edition shows the host and the face, with their display names. */
namespace lite
{
/** Where each shown entry sits in the catalogue, by host position. */
constexpr int catalogueIndex[] = { fxp::freq, fxp::thr, fxp::range, fxp::bypass };

std::vector<ry::ParamSpec> params();
} // namespace lite
