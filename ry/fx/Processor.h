#pragma once

#include <atomic>
#include <vector>

#include "ry/fx/Cloned.h"
#include "ry/shell/Engine.h"
#include "ry/shell/HostInfo.h"

namespace ry::fx
{

/** The frame every effect engine is built on.

    It implements the engine operations once, so that what must never go wrong is done the same way for every effect:
    the host block is cut into sub-blocks of at most 128 samples in double precision; input is cleaned (NaN and
    denormal-sized samples become 0, peaks are held to +-64); the untouched signal is delayed by the effect's latency
    so that mix and bypass blend lined-up signals; mix, output gain and bypass glide with a 20 ms time constant; a
    change of latency is made behind a 10 ms fade out, a silent refill and a fade in; an output sample that is not a
    number or reaches 1e9 is silenced and the effect restarted; levels, latency and load are reported to the face.
    A value that is not finite never reaches the effect: the one in force stays. A block before the first prepare
    passes untouched.

    An effect derives from the frame and supplies `run` plus whichever hooks it needs. The frame calls the hooks on the
    thread of the operation that calls them: start, reset, latencyFor, changed, run and after on the audio thread
    (start and reset also from prepare, latencyFor and changed also from latencyHint); extra, faceSetting and other on
    the message thread, where an effect hands settings to run only through atomics. */
class Processor : public Engine
{
public:
    static constexpr int blockSize = 128;
    static constexpr int delaySize = 131072;
    static constexpr int delayMask = delaySize - 1;
    static constexpr int maxLatency = delaySize - 4096;
    static constexpr double inputLimit = 64.0;
    static constexpr double glideSeconds = 0.02;
    static constexpr double gateSeconds = 0.01;
    static constexpr double snapDistance = 1e-5;
    static constexpr double outputLimit = 1e9;

    /** mixIndex, outIndex and bypassIndex are the positions of the mix (percent), output (dB) and bypass (switch)
        values, -1 when the effect has none; a fixedMix of 0 or more overrides the mix value (percent). */
    Processor (int paramCount, int mixIndex, int outIndex, int bypassIndex, double fixedMix = -1.0);

    void prepare (double sampleRate, int maxBlockSize, int numOutputChannels) override;
    void process (juce::AudioBuffer<float>& buffer, const float* values, const HostInfo& host) override;
    int latencySamples() const override;
    int latencyHint (const float* values) override;
    void report (juce::DynamicObject& object) override;
    void setSidechain (const float* left, const float* right) override;
    void message (const juce::var& msg) override;

protected:
    /** Builds the effect's state for `sampleRate` (from prepare). */
    virtual void start();

    /** Clears the effect's signal memory (from prepare, on a latency change and after an output fault). */
    virtual void reset();

    /** The latency, in samples, that `values` call for (every sub-block and in latencyHint). */
    virtual int latencyFor();

    /** `values` differ from the last ones (and in latencyHint): a place to redesign. */
    virtual void changed();

    /** Processes n <= 128 samples in place. left and right hold the cleaned, undelayed input (right a copy of left for
        a mono buffer); dryL and dryR the same input delayed by `latency`. Whatever dryL and dryR hold on return is
        what the processed signal is blended with for mix and bypass. */
    virtual void run (double* left, double* right, int n) = 0;

    /** Adds the effect's own display data at the end of report. */
    virtual void extra (juce::DynamicObject& object);

    /** Sees each sub-block's final output (right is left again for mono). */
    virtual void after (const float* left, const float* right, int n);

    /** Whether run will read sideL and sideR in the sub-block about to be rendered, asked (on the audio thread) before
        the side-chain is taken, with `values` already those of the block. The side-chain is cleaned into sideL and
        sideR only when it is; otherwise they keep what they last held. The default listens always. */
    virtual bool listensToSidechain() const;

    /** One sub-block's move of a gliding value: the given share of the way to its target, and the target itself
        once within snap of it. */
    static double glide (double from, double target, double share, double snap);

    /** A face message {type: "set", k, v}. A value that is missing (void) withdraws the setting: the face that set
        it is gone, and the setting goes back to its resting state. */
    virtual void faceSetting (const juce::String& key, const juce::var& value);

    /** Any other face message. */
    virtual void other (const juce::var& msg);

    double fixedMix;
    double sampleRate = 48000.0;
    const float* values = nullptr;
    HostInfo host;
    double dryL[blockSize] {}, dryR[blockSize] {};
    double ramp[blockSize] {}; // (i + 1) / n for the sub-block being run: how far each sample is through it
    double glideShare = 0.0;   // the share of the way a 20 ms glide moves in the sub-block being run
    // The side-chain's samples of the sub-block, cleaned, while listensToSidechain() says they are read.
    double sideL[blockSize] {}, sideR[blockSize] {};
    bool sidechainGiven = false; // the host gave a side-chain for this block; sideL and sideR are silence without
    int latency = 0;
    int paramCount;
    int mixIndex, outIndex, bypassIndex;
    std::vector<float> lastValues;
    std::vector<float> current;
    bool primed = false;
    bool started = false;
    double mix = 1.0;
    double gain = 1.0;
    double bypass = 0.0;
    double gate = 1.0;
    double inPeakBlock = 0.0, outPeakBlock = 0.0;
    double busySeconds = 0.0, audioSeconds = 0.0;
    int holdSamples = 0;
    int spanLength = 0; // the sub-block length ramp and glideShare were worked out for, 0 when due
    int delayPos = 0;
    std::vector<float> delayL, delayR;
    const float* sidePtrL = nullptr;
    const float* sidePtrR = nullptr;
    std::atomic<float> inPk { 0.0f }, outPk { 0.0f };
    std::atomic<float> load { 0.0f };
    std::atomic<int> latencyReported { 0 };
    std::atomic<int> renders { 0 };
    std::atomic<int> span { 0 };
    std::atomic<double> shownRate { 48000.0 }; // sampleRate for report, which may run while prepare changes it

private:
    /** Mix, output gain, bypass glide and latency gate at one edge of a sub-block. */
    struct Levels
    {
        double mix, gain, bypass, gate;
    };

    void take (const float* newValues);

    /** One sub-block of at most 128 samples, `offset` samples into the host's block, in the steps below. */
    RY_CLONED void render (float* left, float* right, int n, int offset);
    void takeSidechain (int n, int offset);
    void takeInput (const float* left, const float* right, double* L, double* R, int n);
    void writeDelay (const double* L, const double* R, int n);
    void readDelay (int n);
    void glideLevels();
    void blend (const double* L, const double* R, const Levels& from, const Levels& to, double* yL, double* yR,
                int n) const;
    void giveOutput (const double* yL, const double* yR, float* left, float* right, int n);
    void recoverFromFault();
    void countMeters (const float* left, const float* right, int n);

    void setSpan (int n);
    double stepGate (int n);
    void clearDelay();
    void measureLoad (double busy, int n);

    double mixTarget() const;
    double gainTarget() const;
    double bypassTarget() const;
};

} // namespace ry::fx
