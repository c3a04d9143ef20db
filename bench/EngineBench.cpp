// Cost of the de-esser per second of stereo 48 kHz audio, in host blocks of 512 samples, as a real-time factor
// ("realtime": seconds of audio processed per second of processor time).
//
// One command, after a Release build (`cmake --build build --target zuzov_engine_bench`):
//     build/bench/zuzov_engine_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// The whole plug-in through an LV2 host is bench/Lv2Bench.cpp (build/bench/zuzov_lv2_bench).

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "zuzov/dsp/Engine.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int seconds = 1;

using Values = std::array<float, zuzov::Engine::numValues>;

Values defaults()
{
    Values values {};
    for (size_t index = 0; index < values.size(); ++index)
        values[index] = zuzov::fxp::table::settings[index].def;
    return values;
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

/** Runs one second of audio per iteration; `move` may change the values before each block. */
template <typename Move>
void runEngine (benchmark::State& state, Move move)
{
    zuzov::Engine engine;
    engine.prepare (rate, block, 2);
    auto values = defaults();
    const auto left = voice (1), right = voice (2);
    std::vector<float> workL (block), workR (block);
    const ry::HostInfo host;
    int blockCount = 0;

    for (auto _ : state)
    {
        for (size_t at = 0; at + block <= left.size(); at += block)
        {
            std::copy (left.begin() + (long) at, left.begin() + (long) at + block, workL.begin());
            std::copy (right.begin() + (long) at, right.begin() + (long) at + block, workR.begin());
            float* channels[] = { workL.data(), workR.data() };
            juce::AudioBuffer<float> buffer (channels, 2, block);
            move (values, blockCount++);
            engine.process (buffer, values.data(), host);
            benchmark::DoNotOptimize (workL.data());
            benchmark::DoNotOptimize (workR.data());
        }
    }

    const double audioSeconds = (double) (left.size() / block * block) / rate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void defaultSettings (benchmark::State& state)
{
    runEngine (state, [] (Values&, int) {});
}

void movingSettings (benchmark::State& state)
{
    // Frequency and threshold never settle: the filters are redesigned and slide on every sub-block.
    runEngine (state,
               [] (Values& v, int n)
               {
                   const double phase = n * 0.05;
                   v[zuzov::Engine::kFreq] = (float) (6500.0 * std::exp (0.5 * std::sin (phase)));
                   v[zuzov::Engine::kThr] = (float) (-20.0 + 10.0 * std::sin (phase * 1.3));
               });
}
} // namespace

BENCHMARK (defaultSettings)->Unit (benchmark::kMillisecond);
BENCHMARK (movingSettings)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
