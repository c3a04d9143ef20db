#include "zuzov/dsp/Engine.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <tuple>

#include "ry/fx/Cloned.h"
#include "zuzov/dsp/Knee.h"
#include "zuzov/dsp/PairExp.h"

namespace zuzov
{

namespace
{
constexpr double decibelsPerLn = 10.0 / 2.302585092994046; // 10 / ln 10: power ratio to dB
constexpr double nepersPerDecibel = 0.1151292546;          // ln 10 / 20: gain = e^(-dB x this)
constexpr double quietReduction = 1e-4;                    // dB below which the gain is exactly 1
constexpr double silentLevel = -70.0;                      // dB below which a relative reading falls away
constexpr double silentPower = 1e-7;                       // the same as a power

/** A level or reduction that is not a number, runaway, or too small to matter restarts at 0. */
double keep (double v)
{
    return std::abs (v) >= 1e-20 && std::abs (v) < 1e9 ? v : 0.0;
}

double lerp (double from, double to, double t)
{
    return from + (to - from) * t;
}

/** Four lanes: both channels of the crossover's low-pass side by side with both of its high-pass, which the
    AVX2 build runs in one instruction where two Pairs take two. */
using Quad = double __attribute__ ((vector_size (32)));

void glue (Quad& into, const Pair& low, const Pair& high)
{
    into = Quad { low[0], low[1], high[0], high[1] };
}

/** Two BiquadPairs with the same input run as one, lane for lane the arithmetic of Biquad::step. Everything
    passes by reference, so the baseline build needs no AVX calling convention. */
struct BiquadQuad
{
    Quad x1, x2, y1, y2;

    BiquadQuad (const BiquadPair& low, const BiquadPair& high)
    {
        glue (x1, low.x1, high.x1);
        glue (x2, low.x2, high.x2);
        glue (y1, low.y1, high.y1);
        glue (y2, low.y2, high.y2);
    }

    void split (BiquadPair& low, BiquadPair& high) const
    {
        for (auto [from, toLow, toHigh] : { std::tuple { &x1, &low.x1, &high.x1 },
                                            { &x2, &low.x2, &high.x2 },
                                            { &y1, &low.y1, &high.y1 },
                                            { &y2, &low.y2, &high.y2 } })
        {
            *toLow = Pair { (*from)[0], (*from)[1] };
            *toHigh = Pair { (*from)[2], (*from)[3] };
        }
    }

    void process (const Quad* c, const Quad& x, Quad& y)
    {
        y = c[0] * x + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
};
} // namespace

/** What one sub-block holds fixed, and the start and end values of what glides across it. */
struct Engine::Block
{
    bool moving = false;  // the coefficients slide from cWas to cNow
    bool relative = true; // Relative detection
    double thr0 = 0, thr1 = 0, rng0 = 0, rng1 = 0;
    double sp0 = 0, sp1 = 0, bl0 = 0, bl1 = 0, lc0 = 0, lc1 = 0, lb0 = 0, lb1 = 0;
    double by0 = 0, by1 = 0;
    double aRel = 0; // the release's per-sample share
    double gate = 0; // 10^(thr/10) of the lower threshold end: a reading at or under it as a power ratio is
                     // at or under the threshold throughout the sub-block
    double link = 0;
    int window = 0; // hold span W in samples, 0 without look-ahead
};

/** The mode and listen shares and the bypass as they stand at one sample, each given to both lanes. */
struct Engine::Shares
{
    Pair sp, bl, lc, lb, listening, byp, wd;
};

/** A sub-block's working copy of both channels' filter memories and levels, left and right side by side. */
struct Engine::Lanes
{
    BiquadPair h1, h2, lp, l1, l2, g1, g2, bp;
    Pair band, fullS, full, red;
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

    aDet = 1.0 - std::exp (-1.0 / (0.001 * sampleRate));
    aFull = 1.0 - std::exp (-1.0 / (0.05 * sampleRate));
    aAtt = 1.0 - std::exp (-1.0 / (0.0005 * sampleRate));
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

Engine::Block Engine::beginBlock()
{
    const double k = glideShare;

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

    // A gliding value's move across this sub-block: its start and end values.
    const auto move = [k] (double& value, double target, double snap, double& from, double& to)
    {
        from = value;
        to = value = glide (value, target, k, snap);
    };
    move (thr, threshold, 1e-3, b.thr0, b.thr1);
    move (range, rangeDb, 1e-3, b.rng0, b.rng1);
    move (sp, split, 1e-4, b.sp0, b.sp1);
    move (bl, bell, 1e-4, b.bl0, b.bl1);
    move (lc, cut, 1e-4, b.lc0, b.lc1);
    move (lb, bandOn, 1e-4, b.lb0, b.lb1);
    b.by0 = bypass;
    b.by1 = glide (bypass, bypassTarget, k, snapDistance); // what the frame arrives at after this sub-block

    b.aRel = 1.0 - std::exp (-1.0 / (values[kRel] * sampleRate / 1000.0));
    b.gate = std::exp (std::min (b.thr0, b.thr1) / decibelsPerLn);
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

Engine::Lanes Engine::gather() const
{
    const Channel& l = ch[0];
    const Channel& r = ch[1];
    Lanes s;
    s.h1 = BiquadPair::join (l.h1, r.h1);
    s.h2 = BiquadPair::join (l.h2, r.h2);
    s.lp = BiquadPair::join (l.lp, r.lp);
    s.l1 = BiquadPair::join (l.l1, r.l1);
    s.l2 = BiquadPair::join (l.l2, r.l2);
    s.g1 = BiquadPair::join (l.g1, r.g1);
    s.g2 = BiquadPair::join (l.g2, r.g2);
    s.bp = BiquadPair::join (l.bp, r.bp);
    s.band = Pair { l.band, r.band };
    s.fullS = Pair { l.fullS, r.fullS };
    s.full = Pair { l.full, r.full };
    s.red = Pair { l.red, r.red };
    return s;
}

void Engine::scatter (const Lanes& s)
{
    Channel& l = ch[0];
    Channel& r = ch[1];
    s.h1.split (l.h1, r.h1);
    s.h2.split (l.h2, r.h2);
    s.lp.split (l.lp, r.lp);
    s.l1.split (l.l1, r.l1);
    s.l2.split (l.l2, r.l2);
    s.g1.split (l.g1, r.g1);
    s.g2.split (l.g2, r.g2);
    s.bp.split (l.bp, r.bp);
    l.band = s.band[0];
    r.band = s.band[1];
    l.fullS = s.fullS[0];
    r.fullS = s.fullS[1];
    l.full = s.full[0];
    r.full = s.full[1];
    l.red = s.red[0];
    r.red = s.red[1];
}

void Engine::rowPairs (int at, int count, bool moving, double t, Pair* c) const
{
    for (int j = 0; j < count; ++j)
        c[j] = both (moving ? cWas[at + j] + (cNow[at + j] - cWas[at + j]) * t : cNow[at + j]);
}

RY_CLONED void Engine::sideChain (Lanes& s, const Block& b, const Pair* in, Pair* band, int n) const
{
    using namespace design;
    BiquadPair h1 = s.h1, h2 = s.h2, lp = s.lp; // locals: no output store can alias them
    Pair c[16];                                 // h1, h2, lp and the normaliser
    rowPairs (kH1, 15, false, 1.0, c);
    rowPairs (kNorm, 1, false, 1.0, c + 15);

    for (int i = 0; i < n; ++i)
    {
        if (b.moving)
        {
            const double t = ramp[i];
            rowPairs (kH1, 15, true, t, c);
            rowPairs (kNorm, 1, true, t, c + 15);
        }
        band[i] = lp.process (c + kLp, h2.process (c + kH2, h1.process (c + kH1, in[i]))) * c[15];
    }

    s.h1 = h1;
    s.h2 = h2;
    s.lp = lp;
}

inline double Engine::reading (double power, double full, const Block& b)
{
    if (! b.relative)
        return decibelsPerLn * std::log (power);

    // The band's level less the whole signal's, as the logarithm of their ratio.
    double r = std::min (decibelsPerLn * std::log (power / (2.0 * full + 1e-12)), 0.0);
    if (power < silentPower)
        r += decibelsPerLn * std::log (power) - silentLevel;
    return r;
}

inline Pair Engine::demand (Pair band, Pair full, const Block& b, double threshold, double rangeDb, Pair& peakScore)
{
    // The reading as a power ratio, before its logarithm: the band's power (the factor 2 makes a sine in the middle of
    // the band read its peak level), relative to the whole signal's and at most 1 when relative, and scaled down
    // further by how far the band is under the silent level. Its peak is the detector's display value, and at or
    // under the gate the knee asks for nothing: most samples of speech need no logarithm.
    const Pair power = 2.0 * band + 1e-12;
    Pair score = power;
    if (b.relative)
    {
        // The band's own power, without the guard: on digital silence the two guards alone would make band and
        // whole signal equal and read 0 dB relative (-50 dB after the fall below the silent level).
        const Pair ratio = (power - 1e-12) / (2.0 * full + 1e-12);
        score = ratio > 1.0 ? both (1.0) : ratio;
        score = power < silentPower ? score * (power / silentPower) : score;
    }
    peakScore = score > peakScore ? score : peakScore;

    const auto quiet = score <= b.gate;
    const double none = std::min (0.0, rangeDb);
    if (quiet[0] && quiet[1])
        return both (none);

    Pair target;
    for (int k = 0; k < 2; ++k)
        target[k] = quiet[k] ? none : std::min (kneeReduction (reading (power[k], full[k], b) - threshold), rangeDb);
    return target;
}

inline Engine::Shares Engine::sharesAt (const Block& b, double t)
{
    const double sp = lerp (b.sp0, b.sp1, t), bl = lerp (b.bl0, b.bl1, t);
    const double lc = lerp (b.lc0, b.lc1, t), lb = lerp (b.lb0, b.lb1, t);
    return { both (sp),           both (bl), both (lc), both (lb), both (lc + lb), both (lerp (b.by0, b.by1, t)),
             both (1.0 - sp - bl) };
}

RY_CLONED void Engine::gains (Lanes& s, const Block& b, const Pair* in, const Pair* band, Pair* g, int n,
                              double& redPeak, double& detPeak)
{
    const Pair detShare = both (aDet), fullShare = both (aFull), attack = both (aAtt), release = both (b.aRel);
    Pair bandS = s.band, fullS = s.fullS, full = s.full, red = s.red; // locals: no store to g can alias them
    Pair peakScore {};
    Pair peakRed = both (redPeak);
    // What the detector asks for, linked across the channels. Nothing here waits on the hold or the reduction, so
    // the hold's and the knee's branches get passes of their own.
    for (int i = 0; i < n; ++i)
    {
        const double t = ramp[i];
        bandS += detShare * (band[i] * band[i] - bandS);
        fullS += detShare * (in[i] * in[i] - fullS);
        full = fullS > full ? fullS : full + fullShare * (fullS - full); // rises at once, falls slowly

        Pair target = demand (bandS, full, b, lerp (b.thr0, b.thr1, t), lerp (b.rng0, b.rng1, t), peakScore);
        target += b.link * (both (std::max (target[0], target[1])) - target);
        g[i] = target;
    }

    // The sound is a look-ahead late: hold what the detector asks for until that sound has gone out. One channel
    // at a time, each counting the same sample clock.
    if (b.window > 0)
    {
        const double start = now;
        for (int k = 0; k < 2; ++k)
        {
            Hold& hold = ch[k].hold;
            double clock = start;

            // Most sub-blocks of speech ask for one value throughout (nothing, mostly): then the hold gives it back
            // unchanged and need not be run sample by sample.
            const double first = g[0][k];
            int same = 1;
            while (same < n && g[same][k] == first)
                ++same;
            if (same == n && hold.pushRun (first, start + n, hmask))
            {
                now = start + n; // the sample clock counts in whole numbers, exactly
                continue;
            }

            for (int i = 0; i < n; ++i)
            {
                clock += 1.0;
                g[i][k] = hold.push (g[i][k], clock, b.window, hmask);
            }
            now = clock;
        }
    }

    for (int i = 0; i < n; ++i)
    {
        const Pair target = g[i];
        red += (target > red ? attack : release) * (target - red);
        g[i] = red;
        peakRed = red > peakRed ? red : peakRed;
    }

    // The gains in a pass of their own: nothing in it waits on the hold's branches.
    for (int i = 0; i < n; ++i)
        g[i] = g[i] > quietReduction ? exp (g[i] * -nepersPerDecibel) : both (1.0);

    s.band = bandS;
    s.fullS = fullS;
    s.full = full;
    s.red = red;
    redPeak = std::max (peakRed[0], peakRed[1]);
    detPeak = std::max (detPeak, decibelsPerLn * std::log (std::max (peakScore[0], peakScore[1])));
}

RY_CLONED void Engine::sound (Lanes& s, const Block& b, const Pair* g, const Pair* band, double* left, double* right,
                              int n)
{
    using namespace design;
    BiquadQuad first (s.l1, s.g1), second (s.l2, s.g2); // the crossover's two sections, low and high side by side
    BiquadPair bp = s.bp;
    Pair c[15]; // lo, hi, bp
    Quad q[5];  // lo and hi side by side
    rowPairs (kLo, 15, false, 1.0, c);
    for (int j = 0; j < 5; ++j)
        glue (q[j], c[j], c[j + (kHi - kLo)]);

    // Shares that do not glide in this sub-block are the same at every sample (a lerp between equal ends is exact).
    const bool steady = b.sp0 == b.sp1 && b.bl0 == b.bl1 && b.lc0 == b.lc1 && b.lb0 == b.lb1 && b.by0 == b.by1;
    Shares share = sharesAt (b, 1.0);

    for (int i = 0; i < n; ++i)
    {
        const double t = ramp[i];
        if (b.moving)
        {
            // The rows' slide, as rowPairs works it out, straight into the lanes.
            rowPairs (kBp, 5, true, t, c + (kBp - kLo));
            for (int j = 0; j < 5; ++j)
            {
                const double lo = cWas[kLo + j] + (cNow[kLo + j] - cWas[kLo + j]) * t;
                const double hi = cWas[kHi + j] + (cNow[kHi + j] - cWas[kHi + j]) * t;
                q[j] = Quad { lo, lo, hi, hi };
            }
        }
        if (! steady)
            share = sharesAt (b, t);

        // Every path is computed on every sample, so a mode crossfade never meets a cold filter.
        const Pair x { dryL[i], dryR[i] };
        Quad in, once, twice;
        glue (in, x, x);
        first.process (q, in, once);
        second.process (q, once, twice);
        const Pair lo { twice[0], twice[1] }, hi { twice[2], twice[3] };
        const Pair bpv = bp.process (c + (kBp - kLo), x);

        const Pair ref = x + share.sp * (lo + hi - x);
        const Pair out = share.wd * x * g[i] + share.sp * (lo + g[i] * hi) + share.bl * (x - (both (1.0) - g[i]) * bpv);
        const Pair fin = out + share.lc * (ref - out - out) + share.lb * (band[i] - out);

        // While listening the mix has nothing to blend with; when bypassed the untouched signal is the true input.
        const Pair dref = ref + share.listening * (fin - ref);
        const Pair dry = dref + share.byp * (x - dref);
        dryL[i] = dry[0];
        dryR[i] = dry[1];
        left[i] = fin[0];
        right[i] = fin[1];
    }

    first.split (s.l1, s.g1);
    second.split (s.l2, s.g2);
    s.bp = bp;
}

void Engine::run (double* left, double* right, int n)
{
    // Three passes over the sub-block, both channels side by side: the side-chain band of the undelayed input, the
    // detector and gain computer sample by sample, then the delayed sound through the modes. Each sample meets the
    // same operations in the same order as in one pass; splitting keeps each pass's filter memories in registers.
    const Block b = beginBlock();
    Lanes s = gather();

    Pair in[blockSize], band[blockSize], g[blockSize];
    for (int i = 0; i < n; ++i)
    {
        analysis.push ((float) ((left[i] + right[i]) / 2.0));
        in[i] = Pair { left[i], right[i] };
    }

    double redPeak = 0.0, detPeak = -120.0;
    sideChain (s, b, in, band, n);
    gains (s, b, in, band, g, n, redPeak, detPeak);
    sound (s, b, g, band, left, right, n);

    scatter (s);
    endBlock (b, redPeak, detPeak);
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
