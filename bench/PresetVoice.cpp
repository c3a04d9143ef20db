// What each factory preset does to the demo voice, measured on the de-esser engine itself at 48 kHz:
//   sibilance removed  the sibilant bursts' 5-10 kHz level, input minus output (mean over the bursts, and the least)
//   voiced 4-10 kHz    the voiced parts' 4-10 kHz level, output minus input (mean over the vowels, and the largest
//                      change either way); the demo voice's vowels hold almost nothing up there, so this shows what a
//                      preset does to the little that is there, not to a real singer's air
//   voiced low band    the voiced parts' 60-3500 Hz level, output minus input (largest change either way)
// Each segment is measured away from its fades and from the attack and release at its edges, with the engine's
// latency taken out. The Lite's presets come first, then the full edition's, each with every setting it names. A
// full preset that keys the detector from the side-chain ("keyed return") is measured as it is meant to be used:
// its input is the voice's reverb alone (a small fixed reverb of this file's own), its key the dry voice.
// Run: build/bench/zuzov_preset_voice [SECONDS]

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

using Values = std::array<float, zuzov::Engine::numValues>;

Values liteValues (const zuzov::FactoryPreset& preset)
{
    Values values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = zuzov::fxp::table::settings[i].def;
    for (const auto& fixed : zuzov::lite::table::fixed)
        values[(size_t) fixed.index] = fixed.value;
    values[zuzov::fxp::freq] = (float) preset.frequencyHz;
    values[zuzov::fxp::thr] = (float) preset.thresholdDb;
    values[zuzov::fxp::range] = (float) preset.rangeDb;
    return values;
}

Values fullValues (const zuzov::full::FactoryPreset& preset)
{
    Values values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (float) preset.values[i];
    return values;
}

/** The voice's reverb alone, as a send's return carries it: four combs into two all-passes (about 1.2 s). */
std::vector<float> reverbOf (const std::vector<float>& dry)
{
    struct Line
    {
        std::vector<double> buffer;
        size_t at = 0;
        explicit Line (size_t length) : buffer (length, 0.0) {}
        double& here() { return buffer[at]; }
        void step() { at = (at + 1) % buffer.size(); }
    };
    std::vector<Line> combs { Line (1693), Line (1759), Line (1623), Line (1549) };
    std::vector<Line> allPasses { Line (245), Line (605) };
    std::vector<float> wet (dry.size() + (size_t) rate);
    for (size_t i = 0; i < wet.size(); ++i)
    {
        const double in = i < dry.size() ? dry[i] : 0.0;
        double sum = 0.0;
        for (auto& c : combs)
        {
            const double out = c.here();
            c.here() = in + 0.84 * out;
            c.step();
            sum += out;
        }
        double y = 0.25 * sum;
        for (auto& a : allPasses)
        {
            const double delayed = a.here();
            a.here() = y + 0.5 * delayed;
            y = delayed - 0.5 * a.here();
            a.step();
        }
        wet[i] = (float) y;
    }
    wet.resize (dry.size());
    return wet;
}

/** The engine's output for the input, its detector keyed from `key` when that is not empty. */
std::vector<float> processed (const std::vector<float>& input, const Values& values, const std::vector<float>& key = {})
{
    zuzov::Engine engine;
    engine.prepare (rate, block, 1);
    const ry::HostInfo host;
    const auto latency = (size_t) engine.latencySamples();

    // The input runs on by the latency, so that the output's last samples come out too.
    std::vector<float> signal (input);
    signal.resize (input.size() + latency + block, 0.0f);
    std::vector<float> side (key);
    if (! side.empty())
        side.resize (signal.size(), 0.0f);
    for (size_t at = 0; at + block <= signal.size(); at += block)
    {
        float* channels[] = { signal.data() + at };
        juce::AudioBuffer<float> buffer (channels, 1, block);
        engine.setSidechain (side.empty() ? nullptr : side.data() + at, nullptr);
        engine.process (buffer, values.data(), host);
    }
    return { signal.begin() + (long) latency, signal.begin() + (long) (latency + input.size()) };
}

struct Figures
{
    double removedMean = 0, removedLeast = 1e9, airMean = 0, airLargest = 0, lowLargest = 0;
};

Figures measure (const zuzov::demo::Voice& voice, const std::vector<float>& in, const std::vector<float>& out)
{
    using rendertest::bandFiltered;
    using rendertest::levelDb;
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

    std::printf ("%-34s %6s %6s %6s | %-22s | %-22s | %s\n", "preset", "Hz", "thr", "range", "sibilance removed dB",
                 "voiced 4-10 kHz dB", "voiced 60-3500 Hz dB");
    std::printf ("%-34s %6s %6s %6s | %10s %11s | %10s %11s | %s\n", "", "", "", "", "mean", "least", "mean", "largest",
                 "largest");
    const auto show = [&] (const std::string& name, const Values& values, bool keyed)
    {
        const auto wet = keyed ? reverbOf (voice.samples) : std::vector<float> {};
        const auto& input = keyed ? wet : voice.samples;
        const auto f = measure (voice, input, processed (input, values, keyed ? voice.samples : std::vector<float> {}));
        std::printf ("%-34s %6.0f %6.1f %6.1f | %10.2f %11.2f | %10.2f %11.2f | %.3f\n", name.c_str(),
                     values[zuzov::fxp::freq], values[zuzov::fxp::thr], values[zuzov::fxp::range], f.removedMean,
                     f.removedLeast, f.airMean, f.airLargest, f.lowLargest);
    };
    for (const auto& preset : zuzov::factoryPresets)
        show (std::string ("Lite ") + preset.name, liteValues (preset), false);
    for (const auto& preset : zuzov::full::factoryPresets)
    {
        const auto values = fullValues (preset);
        const bool keyed = values[zuzov::fxp::key] > 0.5f;
        show (std::string ("full ") + preset.name + (keyed ? " (keyed return)" : ""), values, keyed);
    }
    return 0;
}
