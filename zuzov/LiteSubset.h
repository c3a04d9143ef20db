#pragma once

#include "ry/shell/Lite.h"

namespace zuzov
{

/** How the Lite edition's four values drive the de-esser's twelve: the hidden settings keep their catalogue
    defaults, the Lite edition runs in Split band with Relative detection, and Frequency, Threshold, Range and Bypass
    are written at their catalogue indices. */
ry::Lite liteSubset();

} // namespace zuzov
