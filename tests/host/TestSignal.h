#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** What the host feeds the plug-in: in every half second a voiced tone with sibilant noise bursts (so the de-esser
    works), 2 ms of hostile samples (NaN, infinities, denormals, values far beyond full scale) that the plug-in must
    clean, and 100 ms of exact silence in which filter tails decay toward denormals. Deterministic per rate. */
class TestSignal
{
public:
    explicit TestSignal (double sampleRate);

    /** Writes the next numSamples samples into both channels, continuing where the last call ended. */
    void fill (juce::AudioBuffer<float>& buffer, int numSamples);

private:
    float sample (int channel);

    double rate;
    std::int64_t position = 0;
    juce::Random noise { 0x5eed };
    float lastNoise[2] {};
};
