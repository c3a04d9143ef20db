/*
 * Generates the signal sample by sample from a running position: the time within the period picks
 * silence, hostile values or tone, while position and noise state carry over between calls.
 */
#include "TestSignal.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double period = 0.5;
constexpr double hostileStart = 0.300;
constexpr double hostileEnd = 0.302;
constexpr double silenceStart = 0.400;

constexpr float hostile[] { std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            1.0e-40f,  // denormal
                            -3.0e-39f, // denormal
                            100.0f,
                            -1.0e6f,
                            1.0e-30f };
} // namespace

TestSignal::TestSignal (double sampleRate) : rate (sampleRate) {}

void TestSignal::fill (juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int i = 0; i < numSamples; ++i, ++position)
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, sample (juce::jmin (ch, 1)));
}

float TestSignal::sample (int channel)
{
    const double t = (double) position / rate;
    const double inPeriod = std::fmod (t, period);

    if (inPeriod >= silenceStart)
        return 0.0f;

    // At 48 kHz the window is 96 samples, 12 rounds of the 8 values; adding channel puts the two
    // channels one value apart.
    if (inPeriod >= hostileStart && inPeriod < hostileEnd)
        return hostile[(size_t) (position + channel) % std::size (hostile)];

    const double phase = juce::MathConstants<double>::twoPi * t;
    double voiced = 0.25 * std::sin (150.0 * phase + channel) + 0.1 * std::sin (450.0 * phase);

    // Sibilant bursts: 30 ms in every 100 ms, differentiated noise to lean toward the highs.
    if (std::fmod (inPeriod, 0.1) < 0.03)
    {
        const float white = noise.nextFloat() * 2.0f - 1.0f;
        // White noise stays within 1, so the difference adds at most 0.6 and the sum stays within
        // 0.95.
        voiced += 0.3 * (white - lastNoise[channel]);
        lastNoise[channel] = white;
    }

    return (float) voiced;
}
