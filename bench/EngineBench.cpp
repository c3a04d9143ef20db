// Cost of the de-esser per second of stereo 48 kHz audio, in host blocks of 512 samples, as a real-time factor
// ("realtime": seconds of audio processed per second of processor time), with its settings still and moving as
// automation moves them.
//
// One command, after a Release build (`cmake --build build --target zuzov_engine_bench`), on a quiet core:
//     taskset -c 3 build/bench/zuzov_engine_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// defaultSettings and movingSettings run zuzov::Engine itself; the lite and full pairs run each edition's engine as
// its description makes it (the Lite's four values through its wrapper, the full edition's every setting). A moving
// case's cost against its still one is the figure to watch: while frequency or width glide, every sub-block is
// redesigned and its filters' coefficients slide sample by sample.
// The whole plug-in through an LV2 host is bench/Lv2Bench.cpp (build/bench/zuzov_lv2_bench).

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "zuzov/Catalogue.h"
#include "zuzov/Editions.h"
#include "zuzov/dsp/Engine.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int seconds = 1;

namespace fxp = zuzov::fxp;

using Values = std::vector<float>;

/** Every setting at its catalogue default, in catalogue order: the values the engine itself takes. */
Values defaults()
{
    Values values;
    for (const auto& setting : fxp::table::settings)
        values.push_back (setting.def);
    return values;
}

/** An edition's host parameters at their defaults, in its host order. */
Values defaults (const ry::Config& edition)
{
    Values values;
    for (const auto& p : edition.params)
        values.push_back (p.def);
    return values;
}

/** Where an edition's host parameter of a catalogue id lies, or -1. */
int indexOf (const ry::Config& edition, const char* id)
{
    for (size_t i = 0; i < edition.params.size(); ++i)
        if (edition.params[i].id == id)
            return (int) i;
    return -1;
}

/** One second of a voice-like test signal: a vowel with a hissing burst every 250 ms, slightly different per side. */
std::vector<float> voice (unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> noise (0.0, 0.15);
    std::vector<float> x ((size_t) (rate * seconds));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / rate;
        const double vowel = 0.3 * std::sin (2.0 * M_PI * 180.0 * t) + 0.15 * std::sin (2.0 * M_PI * 720.0 * t);
        const bool hiss = std::fmod (t, 0.25) < 0.08;
        x[i] = (float) (vowel + (hiss ? noise (random) : 0.0));
    }
    return x;
}

using Move = std::function<void (Values&, int)>;

/** Runs one second of audio per iteration through `engine`, starting from `values`; `move` may change them before
    each block. The moves are worked out before the clock starts, as a host reads automation it has: what they cost
    to make is the bench's, not the plug-in's. */
void runEngine (benchmark::State& state, ry::Engine& engine, Values values, const Move& move)
{
    engine.prepare (rate, block, 2);
    const auto left = voice (1), right = voice (2);
    std::vector<float> workL (block), workR (block);
    const ry::HostInfo host;
    constexpr int automated = 2000; // blocks of automation, played round and round
    std::vector<Values> automation;
    if (move)
        for (int n = 0; n < automated; ++n)
        {
            move (values, n);
            automation.push_back (values);
        }
    int blockCount = 0;

    for (auto _ : state)
    {
        for (size_t at = 0; at + block <= left.size(); at += block)
        {
            std::copy (left.begin() + (long) at, left.begin() + (long) at + block, workL.begin());
            std::copy (right.begin() + (long) at, right.begin() + (long) at + block, workR.begin());
            float* channels[] = { workL.data(), workR.data() };
            juce::AudioBuffer<float> buffer (channels, 2, block);
            const float* now = move ? automation[(size_t) (blockCount++ % automated)].data() : values.data();
            engine.process (buffer, now, host);
            benchmark::DoNotOptimize (workL.data());
            benchmark::DoNotOptimize (workR.data());
        }
    }

    const double audioSeconds = (double) (left.size() / block * block) / rate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

/** Frequency and threshold never settling, as automation drawn on both moves them: the filters are redesigned and
    slide on every sub-block. */
Move frequencyAndThreshold (int freq, int thr)
{
    return [freq, thr] (Values& v, int n)
    {
        const double phase = n * 0.05;
        v[(size_t) freq] = (float) (6500.0 * std::exp (0.5 * std::sin (phase)));
        v[(size_t) thr] = (float) (-20.0 + 10.0 * std::sin (phase * 1.3));
    };
}

void defaultSettings (benchmark::State& state)
{
    zuzov::Engine engine;
    runEngine (state, engine, defaults(), {});
}

void movingSettings (benchmark::State& state)
{
    zuzov::Engine engine;
    runEngine (state, engine, defaults(), frequencyAndThreshold (fxp::freq, fxp::thr));
}

/** The Lite as hosts run it: its four values through the Lite's wrapper. Frequency and Threshold are what its
    automation can move. */
void liteSteady (benchmark::State& state)
{
    const auto edition = zuzov::liteEdition();
    auto engine = edition.makeEngine();
    runEngine (state, *engine, defaults (edition), {});
}

void liteMoving (benchmark::State& state)
{
    const auto edition = zuzov::liteEdition();
    auto engine = edition.makeEngine();
    runEngine (state, *engine, defaults (edition),
               frequencyAndThreshold (indexOf (edition, "freq"), indexOf (edition, "thr")));
}

/** The full edition with every continuous setting moving at once, each at a pace of its own (the look-ahead aside:
    moving it moves the latency, which the frame makes behind a fade). */
void fullSteady (benchmark::State& state)
{
    const auto edition = zuzov::fullEdition();
    auto engine = edition.makeEngine();
    runEngine (state, *engine, defaults (edition), {});
}

void fullMoving (benchmark::State& state)
{
    const auto edition = zuzov::fullEdition();
    auto engine = edition.makeEngine();
    const auto at = [&edition] (const char* id) { return (size_t) indexOf (edition, id); };
    const size_t freq = at ("freq"), thr = at ("thr"), width = at ("width"), range = at ("range"), rel = at ("rel"),
                 mix = at ("mix"), out = at ("out"), link = at ("link");
    const auto both = frequencyAndThreshold ((int) freq, (int) thr);
    runEngine (state, *engine, defaults (edition),
               [=] (Values& v, int n)
               {
                   both (v, n);
                   const double phase = n * 0.05;
                   v[width] = (float) (1.2 * std::exp (0.6 * std::sin (phase * 0.7)));
                   v[range] = (float) (10.0 + 6.0 * std::sin (phase * 0.9));
                   v[rel] = (float) (80.0 + 60.0 * std::sin (phase * 1.1));
                   v[mix] = (float) (80.0 + 20.0 * std::sin (phase * 0.6));
                   v[out] = (float) (-3.0 + 3.0 * std::sin (phase * 0.8));
                   v[link] = (float) (50.0 + 50.0 * std::sin (phase * 0.5));
               });
}
} // namespace

BENCHMARK (defaultSettings)->Unit (benchmark::kMillisecond);
BENCHMARK (movingSettings)->Unit (benchmark::kMillisecond);
BENCHMARK (liteSteady)->Unit (benchmark::kMillisecond);
BENCHMARK (liteMoving)->Unit (benchmark::kMillisecond);
BENCHMARK (fullSteady)->Unit (benchmark::kMillisecond);
BENCHMARK (fullMoving)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
