#pragma once

namespace zuzov
{

/** The gain computer's curve: how many dB to take off for a reading `over` dB above the threshold.

    Nothing at or below the threshold; a 4 dB soft knee (over^2 / 8) that meets the straight part (over - 2) with the
    same value and slope at 4 dB over. The caller holds the result to the range. */
inline double kneeReduction (double over)
{
    if (over <= 0.0)
        return 0.0;
    if (over < 4.0)
        return over * over / 8.0;
    return over - 2.0;
}

} // namespace zuzov
