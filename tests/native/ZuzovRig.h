#pragma once

// A de-esser on plain stereo buffers, and the signals and measurements its tests share.

#include <array>
#include <cmath>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "zuzov/dsp/Engine.h"

namespace zuzov::testing
{

using Values = std::array<float, Engine::numValues>;

/** The settings the engine tests run at: 6500 Hz, 1.2 oct, -14 dB, 8 dB, 60 ms, 100 %, 0 dB, 2 ms, 100 %, Split band,
    Relative, bypass off, key Input (the catalogue's defaults when the tests were written). Their test tones and expected
    readings are placed by these numbers, so they stay put when a default in zuzov/settings.json changes. */
inline Values defaults()
{
    return { 6500.0f, 1.2f, -14.0f, 8.0f, 60.0f, 100.0f, 0.0f, 2.0f, 100.0f, 1.0f, 0.0f, 0.0f, 0.0f };
}

struct Rig
{
    explicit Rig (Values v = defaults(), double rate = 48000.0) : values (v), sampleRate (rate)
    {
        engine.prepare (sampleRate, 512, 2);
    }

    /** Runs both channels through the engine in place, in host blocks of `block` samples. */
    void process (std::vector<float>& left, std::vector<float>& right, int block = 512)
    {
        for (size_t at = 0; at < left.size(); at += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, left.size() - at);
            float* channels[] = { left.data() + at, right.data() + at };
            juce::AudioBuffer<float> buffer (channels, 2, n);
            engine.process (buffer, values.data(), {});
        }
    }

    /** Runs one signal in both channels and returns the left output. */
    std::vector<float> processMono (std::vector<float> signal, int block = 512)
    {
        auto right = signal;
        process (signal, right, block);
        return signal;
    }

    juce::var report()
    {
        auto object = new juce::DynamicObject();
        juce::var holder (object);
        engine.report (*object);
        return holder;
    }

    void send (const juce::String& type, const juce::String& key, const juce::var& value)
    {
        auto object = new juce::DynamicObject();
        juce::var msg (object);
        object->setProperty ("type", type);
        object->setProperty ("k", key);
        object->setProperty ("v", value);
        engine.message (msg);
    }

    Engine engine;
    Values values;
    double sampleRate;
};

inline std::vector<float> sine (double frequency, double amplitude, int n, double rate = 48000.0)
{
    std::vector<float> s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = (float) (amplitude * std::sin (2.0 * M_PI * frequency * i / rate));
    return s;
}

inline std::vector<float> mixed (std::vector<float> a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

/** Amplitude of the frequency in `count` samples from `from` (exact for whole cycles of every tone present). */
inline double amplitudeAt (const std::vector<float>& x, size_t from, size_t count, double frequency,
                           double rate = 48000.0)
{
    double c = 0.0, s = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double phase = 2.0 * M_PI * frequency * (double) (from + i) / rate;
        c += x[from + i] * std::cos (phase);
        s += x[from + i] * std::sin (phase);
    }
    return 2.0 * std::sqrt (c * c + s * s) / (double) count;
}

inline double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

} // namespace zuzov::testing
