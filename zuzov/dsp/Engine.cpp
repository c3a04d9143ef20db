#include "zuzov/dsp/Engine.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "zuzov/dsp/Knee.h"

namespace zuzov
{

namespace
{
    constexpr double decibelsPerLn = 10.0 / 2.302585092994046; // 10 / ln 10: power ratio to dB
    constexpr double nepersPerDecibel = 0.1151292546;          // ln 10 / 20: gain = e^(-dB x this)
    constexpr double quietReduction = 1e-4;                     // dB below which the gain is exactly 1
    constexpr double silentLevel = -70.0;                       // dB below which a relative reading falls away

    double glide (double from, double target, double k, double snap)
    {
        const double v = from + (target - from) * k;
        return std::abs (target - v) < snap ? target : v;
    }

    /** A level or reduction that is not a number, runaway, or too small to matter restarts at 0. */
    double keep (double v)
    {
        return std::abs (v) >= 1e-20 && std::abs (v) < 1e9 ? v : 0.0;
    }

    double lerp (double from, double to, double t) { return from + (to - from) * t; }
} // namespace

/** What one sub-block holds fixed, and the start and end values of what glides across it. */
struct Engine::Block
{
    bool moving = false;   // the coefficients slide from cWas to cNow
    bool relative = true;  // Relative detection
    double thr0 = 0, thr1 = 0, rng0 = 0, rng1 = 0;
    double sp0 = 0, sp1 = 0, bl0 = 0, bl1 = 0, lc0 = 0, lc1 = 0, lb0 = 0, lb1 = 0;
    double by0 = 0, by1 = 0;
    double aDet = 0, aFull = 0, aAtt = 0, aRel = 0;
    double link = 0;
    int window = 0;        // hold span W in samples, 0 without look-ahead
};

/** The mode and listen shares and the bypass, as they stand at one sample. */
struct Engine::Shares
{
    double sp, bl, lc, lb, byp, wd;
};

Engine::Engine() : ry::fx::Processor (numValues, kMix, kOut, kBypass, -1.0) {}

void Engine::start()
{
    int length = 16;
    while (length < (int) std::ceil (0.01 * sampleRate) + 4)
        length *= 2;
    hmask = length - 1;
    for (auto& c : ch)
        c.hold.allocate (length);

    reset();

    init = designed = false;
    lf = w = 0.0;
    lfUsed = wUsed = -1.0;
    thr = range = sp = bl = lc = lb = 0.0;

    analysis.setup (sampleRate);
}

void Engine::reset()
{
    for (auto& c : ch)
    {
        for (Biquad* f : { &c.h1, &c.h2, &c.lp, &c.l1, &c.l2, &c.g1, &c.g2, &c.bp })
            f->reset();
        c.band = c.fullS = c.full = c.red = 0.0;
        c.hold.reset();
    }
    now = 0.0;
    redPk.store (0.0f);
    detPk.store (-120.0f);
    redL.store (0.0f);
    redR.store (0.0f);
}

int Engine::latencyFor()
{
    const double samples = std::nearbyint (values[kLook] * sampleRate / 1000.0);
    if (! (samples > 0.0))
        return 0;
    return (int) std::min (samples, (double) maxLatency);
}

void Engine::run (double* left, double* right, int n)
{
    const Block b = beginBlock (n);
    double redPeak = 0.0, detPeak = -120.0;
    double scratch[design::rowSize];

    for (int i = 0; i < n; ++i)
    {
        const double t = (i + 1) / (double) n;
        const double* row = rowAt (t, b.moving, scratch);

        analysis.push ((float) ((left[i] + right[i]) / 2.0));
        const Reading rl = detect (ch[0], left[i], row, b);
        const Reading rr = detect (ch[1], right[i], row, b);

        const double threshold = lerp (b.thr0, b.thr1, t);
        const double rangeDb = lerp (b.rng0, b.rng1, t);
        double targetL = std::min (kneeReduction (rl.lev - threshold), rangeDb);
        double targetR = std::min (kneeReduction (rr.lev - threshold), rangeDb);

        const double tm = std::max (targetL, targetR);
        targetL += b.link * (tm - targetL);
        targetR += b.link * (tm - targetR);

        // The sound is a look-ahead late: hold what the detector asks for until that sound has gone out.
        if (b.window > 0)
        {
            now += 1.0;
            targetL = ch[0].hold.push (targetL, now, b.window, hmask);
            targetR = ch[1].hold.push (targetR, now, b.window, hmask);
        }

        const double gL = ballistics (ch[0], targetL, b);
        const double gR = ballistics (ch[1], targetR, b);
        redPeak = std::max ({ redPeak, ch[0].red, ch[1].red });
        detPeak = std::max ({ detPeak, rl.lev, rr.lev });

        const Shares s = sharesAt (b, t);
        shape (ch[0], dryL[i], left[i], gL, rl.s, row, s);
        shape (ch[1], dryR[i], right[i], gR, rr.s, row, s);
    }

    endBlock (b, redPeak, detPeak);
}

Engine::Block Engine::beginBlock (int n)
{
    const double k = 1.0 - std::exp (-n / (0.02 * sampleRate));

    const double frequency = values[kFreq], width = values[kWidth];
    const double threshold = values[kThr], rangeDb = values[kRange];
    const double mode = std::round ((double) values[kMode]);
    const double split = mode == 1.0 ? 1.0 : 0.0;
    const double bell = mode == 2.0 ? 1.0 : 0.0;
    const int heard = listen.load (std::memory_order_relaxed);
    const double cut = heard == 1 ? 1.0 : 0.0;
    const double bandOn = heard == 2 ? 1.0 : 0.0;
    const double bypassTarget = values[kBypass] > 0.5f ? 1.0 : 0.0;

    if (! init)
    {
        init = true;
        lf = std::log (frequency);
        w = width;
        thr = threshold;
        range = rangeDb;
        sp = split;
        bl = bell;
        lc = cut;
        lb = bandOn;
    }

    lf = glide (lf, std::log (frequency), k, 1e-4);
    w = glide (w, width, k, 1e-4);

    Block b;
    b.relative = std::round ((double) values[kDetect]) == 0.0;
    if (lf != lfUsed || w != wUsed || ! designed)
    {
        b.moving = designed;
        redesign();
    }

    b.thr0 = thr;
    b.thr1 = thr = glide (thr, threshold, k, 1e-3);
    b.rng0 = range;
    b.rng1 = range = glide (range, rangeDb, k, 1e-3);
    b.sp0 = sp;
    b.sp1 = sp = glide (sp, split, k, 1e-4);
    b.bl0 = bl;
    b.bl1 = bl = glide (bl, bell, k, 1e-4);
    b.lc0 = lc;
    b.lc1 = lc = glide (lc, cut, k, 1e-4);
    b.lb0 = lb;
    b.lb1 = lb = glide (lb, bandOn, k, 1e-4);
    b.by0 = bypass;
    b.by1 = glide (bypass, bypassTarget, k, 1e-5); // what the frame arrives at after this sub-block

    b.aDet = 1.0 - std::exp (-1.0 / (0.001 * sampleRate));
    b.aFull = 1.0 - std::exp (-1.0 / (0.05 * sampleRate));
    b.aAtt = 1.0 - std::exp (-1.0 / (0.0005 * sampleRate));
    b.aRel = 1.0 - std::exp (-1.0 / (values[kRel] * sampleRate / 1000.0));
    b.link = values[kLink] / 100.0;
    b.window = std::min (latency, hmask - 1);
    return b;
}

void Engine::redesign()
{
    const double f = std::exp (lf);
    det = design::detector (f, w, sampleRate);
    sh = design::shaping (f, w, sampleRate);

    std::copy (cNow, cNow + design::rowSize, cWas);
    design::writeRow (det, sh, cNow);
    if (! designed)
        std::copy (cNow, cNow + design::rowSize, cWas);

    lfUsed = lf;
    wUsed = w;
    designed = true;
}

const double* Engine::rowAt (double t, bool moving, double* scratch) const
{
    if (! moving)
        return cNow;
    for (int j = 0; j < design::rowSize; ++j)
        scratch[j] = cWas[j] + (cNow[j] - cWas[j]) * t;
    return scratch;
}

Engine::Reading Engine::detect (Channel& c, double x, const double* row, const Block& b)
{
    using namespace design;
    const double s = c.lp.process (row + kLp, c.h2.process (row + kH2, c.h1.process (row + kH1, x))) * row[kNorm];

    c.band += b.aDet * (s * s - c.band);
    c.fullS += b.aDet * (x * x - c.fullS);
    c.full = c.fullS > c.full ? c.fullS : c.full + b.aFull * (c.fullS - c.full);

    // The factor 2 makes a sine in the middle of the band read its peak level.
    double lev = decibelsPerLn * std::log (2.0 * c.band + 1e-12);
    if (b.relative)
    {
        double r = lev - decibelsPerLn * std::log (2.0 * c.full + 1e-12);
        r = std::min (r, 0.0);
        if (lev < silentLevel)
            r = r + (lev - silentLevel);
        lev = r;
    }
    return { s, lev };
}

double Engine::ballistics (Channel& c, double target, const Block& b)
{
    c.red += (target > c.red ? b.aAtt : b.aRel) * (target - c.red);
    return c.red > quietReduction ? std::exp (-c.red * nepersPerDecibel) : 1.0;
}

Engine::Shares Engine::sharesAt (const Block& b, double t)
{
    Shares s;
    s.sp = lerp (b.sp0, b.sp1, t);
    s.bl = lerp (b.bl0, b.bl1, t);
    s.lc = lerp (b.lc0, b.lc1, t);
    s.lb = lerp (b.lb0, b.lb1, t);
    s.byp = lerp (b.by0, b.by1, t);
    s.wd = 1.0 - s.sp - s.bl;
    return s;
}

void Engine::shape (Channel& c, double& dry, double& wet, double g, double s, const double* row, const Shares& share)
{
    using namespace design;
    const double x = dry;
    const double lo = c.l2.process (row + kLo, c.l1.process (row + kLo, x));
    const double hi = c.g2.process (row + kHi, c.g1.process (row + kHi, x));
    const double bpv = c.bp.process (row + kBp, x);

    // Every path is computed on every sample, so a mode crossfade never meets a cold filter.
    const double ref = x + share.sp * (lo + hi - x);
    const double out = share.wd * x * g + share.sp * (lo + g * hi) + share.bl * (x - (1.0 - g) * bpv);
    const double fin = out + share.lc * (ref - out - out) + share.lb * (s - out);

    // While listening the mix has nothing to blend with; when bypassed the untouched signal is the true input.
    const double dref = ref + (share.lc + share.lb) * (fin - ref);
    dry = dref + share.byp * (x - dref);
    wet = fin;
}

void Engine::endBlock (const Block& b, double redPeak, double detPeak)
{
    if (b.window == 0)
    {
        for (auto& c : ch)
            c.hold.reset();
        now = 0.0;
    }

    for (auto& c : ch)
    {
        c.band = keep (c.band);
        c.fullS = keep (c.fullS);
        c.full = keep (c.full);
        c.red = keep (c.red);
        for (Biquad* f : { &c.h1, &c.h2, &c.lp, &c.l1, &c.l2, &c.g1, &c.g2, &c.bp })
            f->flush();
    }

    if (b.moving)
        std::copy (cNow, cNow + design::rowSize, cWas);

    if (! std::isnan (redPeak) && (float) redPeak > redPk.load (std::memory_order_relaxed))
        redPk.store ((float) redPeak, std::memory_order_relaxed);
    if (! std::isnan (detPeak) && (float) detPeak > detPk.load (std::memory_order_relaxed))
        detPk.store ((float) detPeak, std::memory_order_relaxed);

    redL.store ((float) ch[0].red, std::memory_order_relaxed);
    redR.store ((float) ch[1].red, std::memory_order_relaxed);
    shownPos.store (analysis.position(), std::memory_order_relaxed);
}

void Engine::extra (juce::DynamicObject& object)
{
    object.setProperty ("reduction", (double) redPk.exchange (0.0f));
    object.setProperty ("det", (double) detPk.exchange (-120.0f));
    object.setProperty ("redL", (double) redL.load());
    object.setProperty ("redR", (double) redR.load());

    if (! analysis.ready())
        return;

    const auto bands = analysis.analyse (shownPos.load());
    juce::Array<juce::var> spec;
    spec.ensureStorageAllocated (Spectrum::bandCount);
    for (float p : bands)
        spec.add ((double) p);
    object.setProperty ("spec", spec);
}

void Engine::faceSetting (const juce::String& key, const juce::var& value)
{
    if (key != "listen")
        return;
    const juce::String mode = value.toString();
    listen.store (mode == "cut" ? 1 : mode == "band" ? 2 : 0);
}

} // namespace zuzov
