#pragma once

#include "ry/shell/Lite.h"

namespace zuzov
{

/** How the Lite edition's four values drive the de-esser's twelve, as zuzov/settings.json says: the hidden settings
    keep their catalogue defaults but those the Lite holds at its own values (Split band, Relative detection), and
    Frequency, Threshold, Range and Bypass are written at their catalogue indices. */
ry::Lite liteSubset();

} // namespace zuzov
