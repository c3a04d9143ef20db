// What each factory preset does to the demo voice, measured on the de-esser engine itself at 48 kHz:
//   sibilance removed  the sibilant bursts' 5-10 kHz level, input minus output (mean over the bursts, and the least)
//   voiced 4-10 kHz    the voiced parts' 4-10 kHz level, output minus input (mean over the vowels, and the largest
//                      change either way); the demo voice's vowels hold almost nothing up there, so this shows what a
//                      preset does to the little that is there, not to a real singer's air
//   voiced low band    the voiced parts' 60-3500 Hz level, output minus input (largest change either way)
// Each segment is measured away from its fades and from the attack and release at its edges, with the engine's
// latency taken out. Run: build/bench/zuzov_preset_voice [SECONDS]

#include <cmath>
#include <cstdio>
#include <string>

#include "BandLevel.h"
#include "DemoVoice.h"
#include "zuzov/PresetsTable.h"
#include "zuzov/dsp/Engine.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double edge = 0.025;

std::vector<float> processed (const std::vector<float>& input, const zuzov::FactoryPreset& preset)
{
    std::array<float, zuzov::Engine::numValues> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = zuzov::fxp::table::settings[i].def;
    for (const auto& fixed : zuzov::lite::table::fixed)
        values[(size_t) fixed.index] = fixed.value;
    values[zuzov::fxp::freq] = (float) preset.frequencyHz;
    values[zuzov::fxp::thr] = (float) preset.thresholdDb;
    values[zuzov::fxp::range] = (float) preset.rangeDb;

    zuzov::Engine engine;
    engine.prepare (rate, block, 1);
    const ry::HostInfo host;
    const auto latency = (size_t) engine.latencySamples();

    // The input runs on by the latency, so that the output's last samples come out too.
    std::vector<float> signal (input);
    signal.resize (input.size() + latency + block, 0.0f);
    for (size_t at = 0; at + block <= signal.size(); at += block)
    {
        float* channels[] = { signal.data() + at };
        juce::AudioBuffer<float> buffer (channels, 1, block);
        engine.process (buffer, values.data(), host);
    }
    return { signal.begin() + (long) latency, signal.begin() + (long) (latency + input.size()) };
}

struct Figures
{
    double removedMean = 0, removedLeast = 1e9, airMean = 0, airLargest = 0, lowLargest = 0;
};

Figures measure (const zuzov::demo::Voice& voice, const std::vector<float>& out)
{
    using rendertest::bandFiltered;
    using rendertest::levelDb;
    const auto& in = voice.samples;
    const auto sibIn = bandFiltered (in, rate, 5000.0, 10000.0), sibOut = bandFiltered (out, rate, 5000.0, 10000.0);
    const auto airIn = bandFiltered (in, rate, 4000.0, 10000.0), airOut = bandFiltered (out, rate, 4000.0, 10000.0);
    const auto lowIn = bandFiltered (in, rate, 60.0, 3500.0), lowOut = bandFiltered (out, rate, 60.0, 3500.0);

    Figures f;
    int bursts = 0, vowels = 0;
    for (const auto& s : voice.segments)
    {
        const double from = s.start + edge, to = s.end - edge;
        if (s.kind == zuzov::demo::Segment::sibilant)
        {
            const double removed = levelDb (sibIn, rate, from, to) - levelDb (sibOut, rate, from, to);
            f.removedMean += removed;
            f.removedLeast = std::min (f.removedLeast, removed);
            ++bursts;
        }
        else
        {
            const double air = levelDb (airOut, rate, from, to) - levelDb (airIn, rate, from, to);
            const double low = levelDb (lowOut, rate, from, to) - levelDb (lowIn, rate, from, to);
            f.airMean += air;
            if (std::abs (air) > std::abs (f.airLargest))
                f.airLargest = air;
            if (std::abs (low) > std::abs (f.lowLargest))
                f.lowLargest = low;
            ++vowels;
        }
    }
    f.removedMean /= std::max (bursts, 1);
    f.airMean /= std::max (vowels, 1);
    return f;
}
} // namespace

int main (int argc, char* argv[])
{
    const double seconds = argc > 1 ? std::stod (argv[1]) : 12.0;
    const auto voice = zuzov::demo::makeVoice (seconds, rate);

    std::printf ("%-16s %6s %6s %6s | %-22s | %-22s | %s\n", "preset", "Hz", "thr", "range", "sibilance removed dB",
                 "voiced 4-10 kHz dB", "voiced 60-3500 Hz dB");
    std::printf ("%-16s %6s %6s %6s | %10s %11s | %10s %11s | %s\n", "", "", "", "", "mean", "least", "mean", "largest",
                 "largest");
    for (const auto& preset : zuzov::factoryPresets)
    {
        const auto f = measure (voice, processed (voice.samples, preset));
        std::printf ("%-16s %6.0f %6.1f %6.1f | %10.2f %11.2f | %10.2f %11.2f | %.3f\n", preset.name,
                     preset.frequencyHz, preset.thresholdDb, preset.rangeDb, f.removedMean, f.removedLeast, f.airMean,
                     f.airLargest, f.lowLargest);
    }
    return 0;
}
