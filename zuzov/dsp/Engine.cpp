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
// While frequency or width glide, the filters are redesigned once the glide has moved this far from the design in
// force (natural log of the frequency, so about 7 cents; octaves of width), and when it arrives: a band a few
// cents off for a sub-block is not to be heard, and a glide's slow end then costs a design every few sub-blocks
// instead of every one.
constexpr double redesignStep = 0.004;

/** A level or reduction that is not a number, runaway, or too small to matter restarts at 0. */
double keep (double v)
{
    return std::abs (v) >= 1e-20 && std::abs (v) < 1e9 ? v : 0.0;
}

double lerp (double from, double to, double t)
{
    return from + (to - from) * t;
}

/** The numbers of a row of quads, one after another. A vector's memory may be read as its element type (the
    compilers' aliasing rules give a vector its element's, or any type's, alias set). */
const double* numbers (const Quad* row)
{
    return reinterpret_cast<const double*> (row);
}

/** Both channels of the crossover's low-pass side by side with both of its high-pass. */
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
    double thresholdFrom = 0, thresholdTo = 0, rangeFrom = 0, rangeTo = 0;
    double splitFrom = 0, splitTo = 0, bellFrom = 0, bellTo = 0;
    double listenCutFrom = 0, listenCutTo = 0, listenBandFrom = 0, listenBandTo = 0;
    double keyFrom = 0, keyTo = 0;
    double bypassFrom = 0, bypassTo = 0;
    double releaseShare = 0; // the release's per-sample share
    double gate = 0; // 10^(threshold/10) of the lower threshold end: a reading at or under it as a power ratio is
                     // at or under the threshold throughout the sub-block
    double link = 0;
    int window = 0;            // hold span W in samples, 0 without look-ahead
    double reductionPeak = 0;  // the largest reduction in force in the sub-block, dB
    double readingPeak = -120; // the largest reading in the sub-block, dB
};

/** The mode and listen shares and the bypass as they stand at one sample, each given to both lanes. */
struct Engine::Shares
{
    Pair split, bell, listenCut, listenBand, listening, bypass, wide;
};

/** A sub-block's working copy of both channels' filter memories and levels, left and right side by side. */
struct Engine::Lanes
{
    BiquadPair h1, h2, lp, l1, l2, g1, g2, bp;
    Pair bandPower, fullPower, fullLevel, reduction;
};

Engine::Engine() : ry::fx::Processor (numValues, kMix, kOut, kBypass, -1.0) {}

void Engine::start()
{
    int length = 16;
    while (length < (int) std::ceil (0.01 * sampleRate) + 4)
        length *= 2;
    holdMask = length - 1;
    hold.allocate (length);

    reset();

    init = designed = false;
    logFreq = width = 0.0;
    logFreqDesigned = widthDesigned = -1.0;
    threshold = range = split = bell = listenCut = listenBand = keyShare = 0.0;

    analysis.setup (sampleRate);

    readingShare = 1.0 - std::exp (-1.0 / (0.001 * sampleRate));
    fullShare = 1.0 - std::exp (-1.0 / (0.05 * sampleRate));
    attackShare = 1.0 - std::exp (-1.0 / (0.0005 * sampleRate));
}

void Engine::reset()
{
    for (auto& c : channels)
    {
        for (Biquad* f : { &c.h1, &c.h2, &c.lp, &c.l1, &c.l2, &c.g1, &c.g2, &c.bp })
            f->reset();
        c.bandPower = c.fullPower = c.fullLevel = c.reduction = 0.0;
    }
    hold.reset();
    reductionPeak.store (0.0f);
    readingPeak.store (-120.0f);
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

    const double logFreqTarget = std::log ((double) values[kFreq]);
    const double mode = std::round ((double) values[kMode]);
    const double splitTarget = mode == 1.0 ? 1.0 : 0.0;
    const double bellTarget = mode == 2.0 ? 1.0 : 0.0;
    const int heard = listen.load (std::memory_order_relaxed);
    const double listenCutTarget = heard == 1 ? 1.0 : 0.0;
    const double listenBandTarget = heard == 2 ? 1.0 : 0.0;
    const double bypassTarget = values[kBypass] > 0.5f ? 1.0 : 0.0;
    const double keyTarget = std::round ((double) values[kKey]) == 1.0 && sidechainGiven ? 1.0 : 0.0;

    if (! init)
    {
        init = true;
        logFreq = logFreqTarget;
        width = values[kWidth];
        threshold = values[kThr];
        range = values[kRange];
        split = splitTarget;
        bell = bellTarget;
        listenCut = listenCutTarget;
        listenBand = listenBandTarget;
        keyShare = keyTarget;
    }

    logFreq = glide (logFreq, logFreqTarget, k, 1e-4);
    width = glide (width, values[kWidth], k, 1e-4);

    Block b;
    b.relative = std::round ((double) values[kDetect]) == 0.0;
    const bool away = logFreq != logFreqDesigned || width != widthDesigned;
    const bool arrived = logFreq == logFreqTarget && width == (double) values[kWidth];
    if (! designed || (away && arrived) || std::abs (logFreq - logFreqDesigned) >= redesignStep
        || std::abs (width - widthDesigned) >= redesignStep)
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
    move (threshold, values[kThr], 1e-3, b.thresholdFrom, b.thresholdTo);
    move (range, values[kRange], 1e-3, b.rangeFrom, b.rangeTo);
    move (split, splitTarget, 1e-4, b.splitFrom, b.splitTo);
    move (bell, bellTarget, 1e-4, b.bellFrom, b.bellTo);
    move (listenCut, listenCutTarget, 1e-4, b.listenCutFrom, b.listenCutTo);
    move (listenBand, listenBandTarget, 1e-4, b.listenBandFrom, b.listenBandTo);
    move (keyShare, keyTarget, 1e-4, b.keyFrom, b.keyTo);
    b.bypassFrom = bypass;
    b.bypassTo = glide (bypass, bypassTarget, k, snapDistance); // what the frame arrives at after this sub-block

    b.releaseShare = 1.0 - std::exp (-1.0 / (values[kRel] * sampleRate / 1000.0));
    b.gate = std::exp (std::min (b.thresholdFrom, b.thresholdTo) / decibelsPerLn);
    b.link = values[kLink] / 100.0;
    b.window = std::min (latency, holdMask - 1);
    return b;
}

void Engine::redesign()
{
    const double f = std::exp (logFreq);
    design::both (f, width, sampleRate, detector, shaping);

    std::copy (cNow, cNow + design::rowSize, cWas);
    design::writeRow (detector, shaping, cNow);
    if (! designed)
        std::copy (cNow, cNow + design::rowSize, cWas);

    logFreqDesigned = logFreq;
    widthDesigned = width;
    designed = true;
}

Engine::Lanes Engine::gather() const
{
    const Channel& left = channels[0];
    const Channel& right = channels[1];
    Lanes lanes;
    lanes.h1 = BiquadPair::join (left.h1, right.h1);
    lanes.h2 = BiquadPair::join (left.h2, right.h2);
    lanes.lp = BiquadPair::join (left.lp, right.lp);
    lanes.l1 = BiquadPair::join (left.l1, right.l1);
    lanes.l2 = BiquadPair::join (left.l2, right.l2);
    lanes.g1 = BiquadPair::join (left.g1, right.g1);
    lanes.g2 = BiquadPair::join (left.g2, right.g2);
    lanes.bp = BiquadPair::join (left.bp, right.bp);
    lanes.bandPower = Pair { left.bandPower, right.bandPower };
    lanes.fullPower = Pair { left.fullPower, right.fullPower };
    lanes.fullLevel = Pair { left.fullLevel, right.fullLevel };
    lanes.reduction = Pair { left.reduction, right.reduction };
    return lanes;
}

void Engine::scatter (const Lanes& lanes)
{
    Channel& left = channels[0];
    Channel& right = channels[1];
    lanes.h1.split (left.h1, right.h1);
    lanes.h2.split (left.h2, right.h2);
    lanes.lp.split (left.lp, right.lp);
    lanes.l1.split (left.l1, right.l1);
    lanes.l2.split (left.l2, right.l2);
    lanes.g1.split (left.g1, right.g1);
    lanes.g2.split (left.g2, right.g2);
    lanes.bp.split (left.bp, right.bp);
    left.bandPower = lanes.bandPower[0];
    right.bandPower = lanes.bandPower[1];
    left.fullPower = lanes.fullPower[0];
    right.fullPower = lanes.fullPower[1];
    left.fullLevel = lanes.fullLevel[0];
    right.fullLevel = lanes.fullLevel[1];
    left.reduction = lanes.reduction[0];
    right.reduction = lanes.reduction[1];
}

// The coefficient rows are inlined into the cloned passes that read them, so that they are built into both versions.

/** Entries at .. at + count of the design's row, from place `from` on in a row of quads: in start the row the
    sub-block starts from (cWas while the coefficients slide, else cNow), in step the slide's distance cNow - cWas. */
[[gnu::always_inline]] inline void Engine::rowStart (int from, int at, int count, bool moving, Quad* start,
                                                     Quad* step) const
{
    for (int j = 0; j < count; ++j)
    {
        start[(from + j) / 4][(from + j) % 4] = moving ? cWas[at + j] : cNow[at + j];
        step[(from + j) / 4][(from + j) % 4] = cNow[at + j] - cWas[at + j];
    }
}

/** The rows a pass reads, `quads` quads each, and how far apart they lie, in rows: while the coefficients slide,
    each sample's cWas + (cNow - cWas) x t (step holds the difference, taken once: the same numbers), four to an
    instruction; otherwise the one row, read at every sample. Working the slide out beside the filters took as many
    instructions as the filters themselves, and reading the coefficients from memory at each sample leaves the
    registers to the filters' memories. */
[[gnu::always_inline]] inline int Engine::slideRows (const Quad* start, const Quad* step, int quads, bool moving, int n)
{
    if (! moving)
    {
        for (int k = 0; k < quads; ++k)
            rows[0][k] = start[k];
        return 0;
    }
    for (int i = 0; i < n; ++i)
    {
        const double t = ramp[i];
        const Quad tq { t, t, t, t };
        for (int k = 0; k < quads; ++k)
            rows[i][k] = start[k] + step[k] * tq;
    }
    return 1;
}

RY_CLONED void Engine::sideChain (Lanes& lanes, const Block& b, const Pair* in, Pair* band, int n)
{
    using namespace design;
    BiquadPair h1 = lanes.h1, h2 = lanes.h2, lp = lanes.lp; // locals: no output store can alias them
    if (b.moving)
    {
        Quad start[4] {}, step[4] {}; // h1, h2, lp and the normaliser
        rowStart (0, kH1, 15, true, start, step);
        rowStart (15, kNorm, 1, true, start, step);
        slideRows (start, step, 4, true, n);
        for (int i = 0; i < n; ++i)
        {
            const double* c = numbers (rows[i]);
            band[i] = lp.process (c + kLp, h2.process (c + kH2, h1.process (c + kH1, in[i]))) * both (c[15]);
        }
    }
    else
    {
        Pair c[16];
        for (int j = 0; j < 16; ++j)
            c[j] = both (cNow[j < 15 ? kH1 + j : kNorm]);
        for (int i = 0; i < n; ++i)
            band[i] = lp.process (c + kLp, h2.process (c + kH2, h1.process (c + kH1, in[i]))) * c[15];
    }

    lanes.h1 = h1;
    lanes.h2 = h2;
    lanes.lp = lp;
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

inline Pair Engine::demand (Pair bandPower, Pair fullLevel, const Block& b, double threshold, double range,
                            Pair& scorePeak)
{
    // The reading as a power ratio, before its logarithm: the band's power (the factor 2 makes a sine in the middle of
    // the band read its peak level), relative to the whole signal's and at most 1 when relative, and scaled down
    // further by how far the band is under the silent level. Its peak is the detector's display value, and at or
    // under the gate the knee asks for nothing: most samples of speech need no logarithm.
    const Pair power = 2.0 * bandPower + 1e-12;
    Pair score = power;
    if (b.relative)
    {
        // The band's own power, without the guard: on digital silence the two guards alone would make band and
        // whole signal equal and read 0 dB relative (-50 dB after the fall below the silent level).
        const Pair ratio = (power - 1e-12) / (2.0 * fullLevel + 1e-12);
        score = ratio > 1.0 ? both (1.0) : ratio;
        score = power < silentPower ? score * (power / silentPower) : score;
    }
    scorePeak = score > scorePeak ? score : scorePeak;

    const auto quiet = score <= b.gate;
    const double none = std::min (0.0, range);
    if (quiet[0] && quiet[1])
        return both (none);

    Pair target;
    for (int k = 0; k < 2; ++k)
        target[k] = quiet[k] ? none : std::min (kneeReduction (reading (power[k], fullLevel[k], b) - threshold), range);
    return target;
}

inline Engine::Shares Engine::sharesAt (const Block& b, double t)
{
    const double split = lerp (b.splitFrom, b.splitTo, t), bell = lerp (b.bellFrom, b.bellTo, t);
    const double listenCut = lerp (b.listenCutFrom, b.listenCutTo, t);
    const double listenBand = lerp (b.listenBandFrom, b.listenBandTo, t);
    return { both (split),
             both (bell),
             both (listenCut),
             both (listenBand),
             both (listenCut + listenBand),
             both (lerp (b.bypassFrom, b.bypassTo, t)),
             both (1.0 - split - bell) };
}

RY_CLONED void Engine::gains (Lanes& lanes, Block& b, const Pair* in, const Pair* band, Pair* g, int n)
{
    // Each share in both lanes.
    const Pair toReading = both (readingShare), toFull = both (fullShare);
    const Pair attack = both (attackShare), release = both (b.releaseShare);
    // Locals: no store to g can alias them.
    Pair bandPower = lanes.bandPower, fullPower = lanes.fullPower, fullLevel = lanes.fullLevel;
    Pair reduction = lanes.reduction;
    Pair scorePeak {};
    Pair reductionPeakLanes = both (b.reductionPeak);
    // What the detector asks for, linked across the channels. Nothing here waits on the hold or the reduction, so
    // they get passes of their own.
    for (int i = 0; i < n; ++i)
    {
        const double t = ramp[i];
        bandPower += toReading * (band[i] * band[i] - bandPower);
        fullPower += toReading * (in[i] * in[i] - fullPower);
        // The whole signal's level rises at once and falls slowly.
        fullLevel = fullPower > fullLevel ? fullPower : fullLevel + toFull * (fullPower - fullLevel);

        Pair target = demand (bandPower, fullLevel, b, lerp (b.thresholdFrom, b.thresholdTo, t),
                              lerp (b.rangeFrom, b.rangeTo, t), scorePeak);
        target += b.link * (both (std::max (target[0], target[1])) - target);
        g[i] = target;
    }

    // The sound is a look-ahead late: hold what the detector asks for until that sound has gone out.
    if (b.window > 0)
    {
        if (hold.window() != b.window)
            hold.restart (b.window);
        hold.run (g, n);
    }

    // The release and attack, and each sample's gain: the gain's arithmetic does not wait on the recursion, so the
    // two overlap; the gains go two samples at a time.
    const auto follow = [&] (int i)
    {
        const Pair target = g[i];
        reduction += (target > reduction ? attack : release) * (target - reduction);
        reductionPeakLanes = reduction > reductionPeakLanes ? reduction : reductionPeakLanes;
        return reduction;
    };
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const Pair first = follow (i), second = follow (i + 1);
        Quad reductions;
        glue (reductions, first, second);
        Quad twoGains;
        exp (reductions * -nepersPerDecibel, twoGains);
        const auto reducing = reductions > quietReduction;
        twoGains = reducing ? twoGains : Quad { 1.0, 1.0, 1.0, 1.0 };
        g[i] = Pair { twoGains[0], twoGains[1] };
        g[i + 1] = Pair { twoGains[2], twoGains[3] };
    }
    if (i < n)
    {
        const Pair last = follow (i);
        g[i] = last > quietReduction ? exp (last * -nepersPerDecibel) : both (1.0);
    }

    lanes.bandPower = bandPower;
    lanes.fullPower = fullPower;
    lanes.fullLevel = fullLevel;
    lanes.reduction = reduction;
    b.reductionPeak = std::max (reductionPeakLanes[0], reductionPeakLanes[1]);
    b.readingPeak = std::max (b.readingPeak, decibelsPerLn * std::log (std::max (scorePeak[0], scorePeak[1])));
}

RY_CLONED void Engine::sound (Lanes& lanes, const Block& b, const Pair* g, const Pair* band, double* left,
                              double* right, int n)
{
    using namespace design;
    // Every path is computed on every sample, so a mode crossfade never meets a cold filter. The filters run in a
    // pass of their own, where their memories stay in registers and their three recursions overlap; the modes' blend
    // follows in a second.
    Quad crossed[blockSize]; // the crossover's low and high band side by side
    Pair bellBand[blockSize];
    {
        // The crossover's two sections, low and high side by side.
        BiquadQuad first (lanes.l1, lanes.g1), second (lanes.l2, lanes.g2);
        BiquadPair bp = lanes.bp;
        Quad start[7] {}, step[7] {}; // lo and hi side by side, then bp
        Quad lo[2] {}, hi[2] {}, loStep[2] {}, hiStep[2] {};
        rowStart (0, kLo, 5, b.moving, lo, loStep);
        rowStart (0, kHi, 5, b.moving, hi, hiStep);
        for (int j = 0; j < 5; ++j)
        {
            start[j] = Quad { lo[j / 4][j % 4], lo[j / 4][j % 4], hi[j / 4][j % 4], hi[j / 4][j % 4] };
            step[j] = Quad { loStep[j / 4][j % 4], loStep[j / 4][j % 4], hiStep[j / 4][j % 4], hiStep[j / 4][j % 4] };
        }
        rowStart (20, kBp, 5, b.moving, start, step);
        const int apart = slideRows (start, step, 7, b.moving, n);

        for (int i = 0; i < n; ++i)
        {
            const Quad* q = rows[i * apart];
            const Pair x { dryL[i], dryR[i] };
            Quad in, once;
            glue (in, x, x);
            first.process (q, in, once);
            second.process (q, once, crossed[i]);
            bellBand[i] = bp.process (numbers (q + 5), x);
        }

        first.split (lanes.l1, lanes.g1);
        second.split (lanes.l2, lanes.g2);
        lanes.bp = bp;
    }

    // Shares that do not glide in this sub-block are the same at every sample (a lerp between equal ends is exact).
    const bool steady = b.splitFrom == b.splitTo && b.bellFrom == b.bellTo && b.listenCutFrom == b.listenCutTo
                        && b.listenBandFrom == b.listenBandTo && b.bypassFrom == b.bypassTo;
    Shares share = sharesAt (b, 1.0);

    for (int i = 0; i < n; ++i)
    {
        if (! steady)
            share = sharesAt (b, ramp[i]);

        const Pair x { dryL[i], dryR[i] };
        const Pair lo { crossed[i][0], crossed[i][1] }, hi { crossed[i][2], crossed[i][3] };
        const Pair bpv = bellBand[i];

        const Pair ref = x + share.split * (lo + hi - x);
        const Pair out = share.wide * x * g[i] + share.split * (lo + g[i] * hi)
                         + share.bell * (x - (both (1.0) - g[i]) * bpv);
        const Pair fin = out + share.listenCut * (ref - out - out) + share.listenBand * (band[i] - out);

        // While listening the mix has nothing to blend with; when bypassed the untouched signal is the true input.
        const Pair dref = ref + share.listening * (fin - ref);
        const Pair dry = dref + share.bypass * (x - dref);
        dryL[i] = dry[0];
        dryR[i] = dry[1];
        left[i] = fin[0];
        right[i] = fin[1];
    }
}

void Engine::run (double* left, double* right, int n)
{
    // Three passes over the sub-block, both channels side by side: the detector's band of the undelayed input (or
    // key), the detector and gain computer sample by sample, then the delayed sound through the modes. Each sample meets the
    // same operations in the same order as in one pass; splitting keeps each pass's filter memories in registers.
    Block b = beginBlock();
    Lanes lanes = gather();

    Pair in[blockSize], band[blockSize], g[blockSize];
    analysis.pushMeans (left, right, n);
    for (int i = 0; i < n; ++i)
        in[i] = Pair { left[i], right[i] };

    // What the detector listens to: the input, the key, or the one crossfading into the other.
    Pair keyed[blockSize];
    const Pair* heard = in;
    if (b.keyFrom != 0.0 || b.keyTo != 0.0)
    {
        heard = keyed;
        for (int i = 0; i < n; ++i)
        {
            const Pair key { sideL[i], sideR[i] };
            keyed[i] = b.keyFrom == 1.0 && b.keyTo == 1.0 ? key
                                                          : in[i] + lerp (b.keyFrom, b.keyTo, ramp[i]) * (key - in[i]);
        }
    }

    sideChain (lanes, b, heard, band, n);
    gains (lanes, b, heard, band, g, n);
    sound (lanes, b, g, band, left, right, n);

    scatter (lanes);
    endBlock (b);
}

void Engine::endBlock (const Block& b)
{
    if (b.window == 0 && hold.window() != 0)
        hold.restart (0); // a look-ahead that comes back starts from an empty window

    for (auto& c : channels)
    {
        c.bandPower = keep (c.bandPower);
        c.fullPower = keep (c.fullPower);
        c.fullLevel = keep (c.fullLevel);
        c.reduction = keep (c.reduction);
        for (Biquad* f : { &c.h1, &c.h2, &c.lp, &c.l1, &c.l2, &c.g1, &c.g2, &c.bp })
            f->flush();
    }

    if (b.moving)
        std::copy (cNow, cNow + design::rowSize, cWas);

    if (! std::isnan (b.reductionPeak) && (float) b.reductionPeak > reductionPeak.load (std::memory_order_relaxed))
        reductionPeak.store ((float) b.reductionPeak, std::memory_order_relaxed);
    if (! std::isnan (b.readingPeak) && (float) b.readingPeak > readingPeak.load (std::memory_order_relaxed))
        readingPeak.store ((float) b.readingPeak, std::memory_order_relaxed);

    redL.store ((float) channels[0].reduction, std::memory_order_relaxed);
    redR.store ((float) channels[1].reduction, std::memory_order_relaxed);
    shownPos.store (analysis.position(), std::memory_order_relaxed);
}

void Engine::extra (juce::DynamicObject& object)
{
    object.setProperty ("reduction", (double) reductionPeak.exchange (0.0f));
    object.setProperty ("det", (double) readingPeak.exchange (-120.0f));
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

// The key's share glides from where the last sub-block left it towards this block's choice, so the side-chain is
// read from the sub-block the key is chosen in until the share is back at naught.
bool Engine::listensToSidechain() const
{
    return std::round ((double) values[kKey]) == 1.0 || keyShare != 0.0;
}

void Engine::faceSetting (const juce::String& key, const juce::var& value)
{
    if (key != "listen")
        return;
    const juce::String mode = value.toString();
    listen.store (mode == "cut" ? 1 : mode == "band" ? 2 : 0);
}

} // namespace zuzov
