/*
 * Checks the second-order filter in three ways: its designs against known gains, its calculated
 * magnitude against a sine run through process(), and its stored history by exact values. The
 * static design() makes the coefficients, while a Biquad object carries the history, so one set
 * can be calculated with and run without either step disturbing the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zuzov/dsp/Biquad.h"

using zuzov::Biquad;

namespace
{
constexpr double fs = 48000.0;
constexpr double q = 0.7071067811865476;

double db (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** Amplitude of a running filter's steady response to a sine, measured over whole cycles after settling. */
double measuredGain (const Biquad::Coefficients& c, double frequency)
{
    Biquad filter;
    const int period = 48000 / (int) frequency; // the test frequencies divide the rate
    double c1 = 0.0, s1 = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        const double phase = 2.0 * M_PI * frequency * i / fs;
        const double y = filter.process (c.data(), std::sin (phase));
        // The window is the last 100 cycles, 9600 samples at 500 Hz, which leaves 38400 to settle.
        if (i >= 48000 - 100 * period)
        {
            c1 += y * std::cos (phase);
            s1 += y * std::sin (phase);
        }
    }
    // The sums pick out the two quadrature parts: for y = A sin (phase + p) over N samples they
    // come to (A N / 2) sin p and (A N / 2) cos p, so twice their hypotenuse over N is A.
    return 2.0 * std::hypot (c1, s1) / (100.0 * period);
}
} // namespace

TEST (Biquad, DesignsHaveTheirTextbookResponses)
{
    const auto lp = Biquad::design (Biquad::Type::lowPass, 1000.0, q, fs);
    const auto hp = Biquad::design (Biquad::Type::highPass, 1000.0, q, fs);
    const auto bp = Biquad::design (Biquad::Type::bandPass, 1000.0, 2.0, fs);

    // At its design frequency a low or high pass has a gain equal to q, and 20 log10 (0.7071) is
    // -3.0103 dB.
    EXPECT_NEAR (db (Biquad::magnitude (lp.data(), 1000.0, fs)), -3.0103, 1e-3);
    EXPECT_NEAR (db (Biquad::magnitude (hp.data(), 1000.0, fs)), -3.0103, 1e-3);
    EXPECT_NEAR (Biquad::magnitude (bp.data(), 1000.0, fs), 1.0, 1e-12);

    EXPECT_NEAR (Biquad::magnitude (lp.data(), 10.0, fs), 1.0, 1e-6);
    EXPECT_NEAR (Biquad::magnitude (hp.data(), 20000.0, fs), 1.0, 1e-2);
}

TEST (Biquad, DesignHoldsFrequencyAndQualityToTheirLimits)
{
    EXPECT_EQ (Biquad::design (Biquad::Type::lowPass, 1.0, q, fs), Biquad::design (Biquad::Type::lowPass, 5.0, q, fs));
    EXPECT_EQ (Biquad::design (Biquad::Type::lowPass, 30000.0, q, fs),
               Biquad::design (Biquad::Type::lowPass, 0.45 * fs, q, fs));
    EXPECT_EQ (Biquad::design (Biquad::Type::bandPass, 1000.0, 0.0, fs),
               Biquad::design (Biquad::Type::bandPass, 1000.0, 0.05, fs));
}

TEST (Biquad, RunningFilterMatchesItsMagnitude)
{
    const auto lp = Biquad::design (Biquad::Type::lowPass, 2000.0, q, fs);
    const auto bp = Biquad::design (Biquad::Type::bandPass, 3000.0, 1.5, fs);
    for (double f : { 500.0, 3000.0, 8000.0 })
    {
        EXPECT_NEAR (measuredGain (lp, f), Biquad::magnitude (lp.data(), f, fs), 1e-6) << f;
        EXPECT_NEAR (measuredGain (bp, f), Biquad::magnitude (bp.data(), f, fs), 1e-6) << f;
    }
}

TEST (Biquad, ProcessIsDirectFormOne)
{
    const double c[] = { 0.5, 0.25, 0.125, -0.5, 0.25 };
    Biquad f;
    EXPECT_DOUBLE_EQ (f.process (c, 1.0), 0.5);
    // Feedback is subtracted, so the stored -0.5 adds half the last output: 1 + 0.25 + 0.25 = 1.5.
    EXPECT_DOUBLE_EQ (f.process (c, 2.0), 0.5 * 2 + 0.25 * 1 + 0.5 * 0.5);
    EXPECT_DOUBLE_EQ (f.x1, 2.0);
    EXPECT_DOUBLE_EQ (f.x2, 1.0);
    EXPECT_DOUBLE_EQ (f.y2, 0.5);
    // Without the reset the history would still give 1.25 for a zero input.
    f.reset();
    EXPECT_EQ (f.process (c, 0.0), 0.0);
}

TEST (Biquad, FlushClearsWhatCannotLast)
{
    Biquad f;
    // NaN fails every ordered comparison, so a plain size threshold would not catch it.
    f.x1 = std::numeric_limits<double>::quiet_NaN();
    f.x2 = std::numeric_limits<double>::infinity();
    f.y1 = 1e-25;
    f.y2 = -0.25;
    f.flush();
    EXPECT_EQ (f.x1, 0.0);
    EXPECT_EQ (f.x2, 0.0);
    EXPECT_EQ (f.y1, 0.0);
    EXPECT_EQ (f.y2, -0.25);
}
