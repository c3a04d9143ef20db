/*
 * Sorts samples by their IEEE 754 exponent and mantissa bits: a fault is counted, with the first
 * one described, and any other sample adds its square to the energy.
 */
#include "OutputCheck.h"

#include <cstring>

namespace
{
const char* fault (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const auto exponent = bits & 0x7f800000u;
    const auto mantissa = bits & 0x007fffffu;

    if (exponent == 0x7f800000u)
        return mantissa != 0 ? "NaN" : "infinity";

    if (exponent == 0 && mantissa != 0)
        return "denormal";

    return nullptr;
}
} // namespace

void OutputCheck::scan (const juce::AudioBuffer<float>& buffer, int numSamples, int channels)
{
    for (int ch = 0; ch < juce::jmin (channels, buffer.getNumChannels()); ++ch)
    {
        const float* data = buffer.getReadPointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            if (const char* what = fault (data[i]))
            {
                if (bad++ == 0)
                    first = juce::String (what) + " at sample " + juce::String (position + i) + ", channel "
                            + juce::String (ch);

                // Left out of the sum, which a single NaN would turn into NaN for good.
                continue;
            }

            sum += (double) data[i] * data[i];
        }
    }

    // Advances once per block, after all channels, so positions count samples per channel across
    // calls.
    position += numSamples;
}
