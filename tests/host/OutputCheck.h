#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Scans what the plug-in returns for samples no host should ever get: NaN, infinities and denormals. The test is
    made on the bits, because the processing thread may run with denormals flushed, under which a comparison would
    see a denormal as zero. Also sums the output energy, to show that sound came through at all. */
class OutputCheck
{
public:
    /** Scans the first `channels` channels (the outputs; the rest of a block may be a key input's, left as fed). */
    void scan (const juce::AudioBuffer<float>& buffer, int numSamples, int channels = 2);

    std::int64_t badSamples() const { return bad; }
    const juce::String& firstBad() const { return first; }
    double energy() const { return sum; }

private:
    std::int64_t position = 0;
    std::int64_t bad = 0;
    juce::String first;
    double sum = 0.0;
};
