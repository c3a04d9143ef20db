#pragma once

#include <atomic>

#include "ry/fx/Processor.h"
#include "zuzov/SettingsTable.h"
#include "zuzov/dsp/Biquad.h"
#include "zuzov/dsp/BiquadPair.h"
#include "zuzov/dsp/Design.h"
#include "zuzov/dsp/HoldPair.h"
#include "zuzov/dsp/Pair.h"
#include "zuzov/dsp/Spectrum.h"

namespace zuzov
{

/** The de-esser.

    It reads the catalogue values by index (frequency Hz, width octaves, threshold dB, range dB, release ms, mix %,
    output dB, look-ahead ms, stereo link %, reduce mode, detect mode, bypass, key); mix, output and bypass belong to
    the frame. The detector listens to the input, or with the key at Sidechain to the frame's side-chain while the
    host gives one (the two crossfade over 20 ms when that changes); the reduction is always applied to the input.
    Per sample and channel: a band filter around the frequency feeds a 1 ms power reading, judged either
    against the whole signal's level (Relative) or as it is (Absolute); a threshold with a 4 dB knee, held to the
    range, linked across channels and held over the look-ahead, drives a 0.5 ms attack and the release; the gain is
    applied to the delayed sound as Wideband (x g), Split band (below the crossover untouched, above it times g) or
    Dynamic bell (x minus a share of a band-pass copy). The listen modes hear what is removed ("cut") or the detector's
    band ("band"). Modes, listen and every setting glide (20 ms), so nothing clicks; while frequency or width glide the
    filters are redesigned per sub-block once the glide has gone a few cents (or thousandths of an octave) from the
    design in force, and when it arrives, and their coefficients slide per sample.

    The face's report adds "reduction", "det", "redL", "redR" and a 64-band input spectrum "spec"; the face's one
    setting is "listen" ("cut", "band", anything else off). */
class Engine : public ry::fx::Processor
{
public:
    // The engine reads each setting at its catalogue index, so the order is the settings table's.
    static constexpr int numValues = fxp::count;
    static constexpr int kFreq = fxp::freq, kWidth = fxp::width, kThr = fxp::thr, kRange = fxp::range, kRel = fxp::rel,
                         kMix = fxp::mix, kOut = fxp::out, kLook = fxp::look, kLink = fxp::link, kMode = fxp::mode,
                         kDetect = fxp::detect, kBypass = fxp::bypass, kKey = fxp::key;

    Engine();

protected:
    void start() override;
    void reset() override;
    int latencyFor() override;
    void run (double* left, double* right, int n) override;
    void extra (juce::DynamicObject& object) override;
    void faceSetting (const juce::String& key, const juce::var& value) override;
    /** While the key is chosen, and until the detector has crossfaded back to the input after it. */
    bool listensToSidechain() const override;

private:
    /** One channel's filter memories, levels and reduction. */
    struct Channel
    {
        Biquad h1, h2, lp;      // side-chain: two high-passes, one low-pass
        Biquad l1, l2;          // crossover low-pass, twice
        Biquad g1, g2;          // crossover high-pass, twice
        Biquad bp;              // bell's band-pass
        double bandPower = 0.0; // smoothed band power
        double fullPower = 0.0; // smoothed whole-signal power
        double fullLevel = 0.0; // whole-signal level: rises at once, falls slowly
        double reduction = 0.0; // reduction in force, dB
    };

    struct Block;
    struct Shares;
    struct Lanes;

    Block beginBlock();
    void redesign();
    Lanes gather() const;
    void scatter (const Lanes& lanes);
    void rowStart (int from, int at, int count, bool moving, Quad* start, Quad* step) const;
    int slideRows (const Quad* start, const Quad* step, int quads, bool moving, int n);
    void sideChain (Lanes& lanes, const Block& b, const Pair* in, Pair* band, int n);
    void gains (Lanes& lanes, Block& b, const Pair* in, const Pair* band, Pair* g, int n);
    void sound (Lanes& lanes, const Block& b, const Pair* g, const Pair* band, double* left, double* right, int n);
    static double reading (double power, double full, const Block& b);
    static Pair demand (Pair bandPower, Pair fullLevel, const Block& b, double threshold, double range,
                        Pair& scorePeak);
    static Shares sharesAt (const Block& b, double t);
    void endBlock (const Block& b);

    Channel channels[2];
    int holdMask = 15;
    HoldPair hold; // both channels' look-ahead hold
    bool init = false;
    bool designed = false;
    double logFreq = 0.0, width = 0.0;
    double logFreqDesigned = -1.0, widthDesigned = -1.0;
    double threshold = 0.0, range = 0.0;
    // Per-sample shares of the 1 ms reading, the whole signal's fall and the attack.
    double readingShare = 0.0, fullShare = 0.0, attackShare = 0.0;
    double split = 0.0, bell = 0.0, listenCut = 0.0, listenBand = 0.0;
    double keyShare = 0.0; // how much of the detector's input is the side-chain (gliding), the rest the input
    design::Detector detector;
    design::Shaping shaping;
    double cWas[design::rowSize] {}, cNow[design::rowSize] {};
    Spectrum analysis;
    std::atomic<float> reductionPeak { 0.0f }; // the peaks since the last report
    std::atomic<float> readingPeak { -120.0f };
    std::atomic<float> redL { 0.0f }, redR { 0.0f };
    std::atomic<int> listen { 0 };
    std::atomic<int> shownPos { 0 };
    // The coefficients a filter pass reads, a row per sample while frequency or width glide, else one row: the
    // side-chain's 16 numbers in a row's first four quads, the sound's in all seven (the crossover's lo and hi side
    // by side as its lanes take them, then the bell's). Written at the start of each pass.
    Quad rows[blockSize][7] {};
};

} // namespace zuzov
