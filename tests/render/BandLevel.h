#pragma once

#include <vector>

namespace rendertest
{

/** The signal through a band filter: a fourth-order Butterworth high-pass at `low` (none when 0) and a
    fourth-order Butterworth low-pass at `high`, run over the whole signal so that each window measured later sees
    a settled filter. */
std::vector<double> bandFiltered (const std::vector<float>& x, double rate, double low, double high);

/** Mean power in dB of samples [from, to). */
double levelDb (const std::vector<double>& y, double rate, double fromSeconds, double toSeconds);

} // namespace rendertest
