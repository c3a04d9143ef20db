// Message-thread cost of the face's state stream: one "ryState" record (parameter values, meters, transport and the
// engine's report with its 64-band spectrum) and the JSON text the web view layer makes of it. At 30 records a
// second, a record of t microseconds takes 30 t / 10^6 of the message thread.

#include <benchmark/benchmark.h>

#include "ry/shell/StateStream.h"

namespace
{
struct Playing
{
    explicit Playing (double rate)
    {
        p.setRateAndBufferSizeDetails (rate, 512);
        p.prepareToPlay (rate, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (3);
        for (int b = 0; b < 40; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);
            p.processBlock (buffer, midi);
        }
    }

    ry::ShellProcessor p;
};

Playing& playing (double rate)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static Playing at48 (48000.0), at96 (96000.0);
    return rate > 60000.0 ? at96 : at48;
}

void recordOnly (benchmark::State& state)
{
    auto& p = playing ((double) state.range (0)).p;
    for (auto _ : state)
        benchmark::DoNotOptimize (ry::StateStream::record (p, false, 1.0));
}

void recordAsJson (benchmark::State& state)
{
    auto& p = playing ((double) state.range (0)).p;
    size_t bytes = 0;
    for (auto _ : state)
    {
        const auto text = juce::JSON::toString (ry::StateStream::record (p, false, 1.0), true);
        bytes = text.getNumBytesAsUTF8();
        benchmark::DoNotOptimize (text);
    }
    state.counters["json_bytes"] = (double) bytes;
}
} // namespace

BENCHMARK (recordOnly)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
BENCHMARK (recordAsJson)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
