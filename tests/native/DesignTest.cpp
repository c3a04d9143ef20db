/*
 * Checks how a centre frequency and a width in octaves become filters: the band's edges, the
 * detector chain, the shaping crossover and the flat row that carries both sets. detector() and
 * shaping() build the coefficients, and writeRow() lays them out at fixed offsets with the
 * normaliser. The gains are taken from Biquad::magnitude, so no audio is run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zuzov/dsp/Design.h"

namespace design = zuzov::design;
using zuzov::Biquad;

TEST (Design, BandEdgesOfTheDefaults)
{
    // Half the width lies on either side: 6500 * 2^-0.6 is about 4288 and 6500 * 2^0.6 about 9852.
    EXPECT_NEAR (design::lowerEdge (6500.0, 1.2f), 4288.0, 1.0);
    EXPECT_NEAR (design::upperEdge (6500.0, 1.2f), 9852.0, 1.0);
    // 15000 * 2^1.5 would be about 42426 Hz, so the edge is held at 20000.
    EXPECT_EQ (design::upperEdge (15000.0, 3.0), 20000.0);
}

TEST (Design, SideChainReadsZeroDecibelsInTheMiddleOfTheBand)
{
    for (double fs : { 44100.0, 48000.0, 192000.0 })
        for (double f : { 2000.0, 6500.0, 12000.0 })
            for (double w : { 0.3, 1.2, 3.0 })
            {
                const auto d = design::detector (f, w, fs);
                const double gain = Biquad::magnitude (d.h1.data(), f, fs) * Biquad::magnitude (d.h2.data(), f, fs)
                                    * Biquad::magnitude (d.lp.data(), f, fs) * d.norm;
                EXPECT_NEAR (gain, 1.0, 1e-12) << f << " Hz, " << w << " oct at " << fs;
            }
}

TEST (Design, CrossoverBandsSumToAnAllPass)
{
    // Each section runs twice: in-phase fourth-order halves whose magnitudes add to 1.
    const double fs = 48000.0;
    const auto s = design::shaping (6500.0, 1.2, fs);
    for (double f : { 100.0, 2000.0, 4288.0, 9000.0, 18000.0 })
    {
        // The magnitudes are squared below because a section run twice multiplies its gain by
        // itself; 0.7071 in both halves gives 0.5 + 0.5.
        const double lo = Biquad::magnitude (s.lo.data(), f, fs), hi = Biquad::magnitude (s.hi.data(), f, fs);
        EXPECT_NEAR (lo * lo + hi * hi, 1.0, 1e-9) << f;
    }
    EXPECT_NEAR (Biquad::magnitude (s.bp.data(), 6500.0, fs), 1.0, 1e-12);
}

TEST (Design, RowHoldsTheSixFiltersAndTheNormaliser)
{
    const double fs = 48000.0;
    const auto d = design::detector (6500.0, 1.2, fs);
    const auto s = design::shaping (6500.0, 1.2, fs);
    // Zeroed first, so a slot that writeRow() missed would read 0 instead of an indeterminate
    // value.
    double row[design::rowSize] {};
    design::writeRow (d, s, row);

    const std::pair<int, const Biquad::Coefficients*> places[] = {
        { design::kH1, &d.h1 }, { design::kH2, &d.h2 }, { design::kLp, &d.lp },
        { design::kLo, &s.lo }, { design::kHi, &s.hi }, { design::kBp, &s.bp },
    };
    for (const auto& [at, filter] : places)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (row[at + i], (*filter)[(size_t) i]) << at << "+" << i;
    EXPECT_EQ (row[design::kNorm], d.norm);
}
