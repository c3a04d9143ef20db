#pragma once

#include "ry/shell/Lite.h"

namespace zuzov
{

/** How the Lite edition's four values drive the de-esser's full set, as zuzov/settings.json says: the hidden settings
    keep their catalogue defaults but those the Lite holds at its own values (Split band, Relative detection, the key
    at Input), and Frequency, Threshold, Range and Bypass are written at their catalogue indices. */
ry::Lite liteSubset();

} // namespace zuzov
