/*
 * Picks a JUCE writer from a file's extension and works out the bit depth it will store. The
 * extensions are listed once, in the function that names the format; the one that creates it goes
 * by that name, so a new format needs a branch in both.
 */
#include "OutputFormat.h"

#include <cstdlib>

namespace zuzov::render
{

juce::String writableFormatName (const juce::File& file)
{
    const auto ext = file.getFileExtension().toLowerCase();
    if (ext == ".wav" || ext == ".wave" || ext == ".bwf")
        return "WAV";
    if (ext == ".aif" || ext == ".aiff")
        return "AIFF";
    if (ext == ".flac")
        return "FLAC";
    return {};
}

std::unique_ptr<juce::AudioFormat> writableFormatFor (const juce::File& file)
{
    const auto name = writableFormatName (file);
    if (name == "WAV")
        return std::make_unique<juce::WavAudioFormat>();
    if (name == "AIFF")
        return std::make_unique<juce::AiffAudioFormat>();
    if (name == "FLAC")
        return std::make_unique<juce::FlacAudioFormat>();
    return nullptr;
}

juce::String Depth::describe() const
{
    return juce::String (bits) + (isFloat ? "-bit float" : "-bit");
}

Depth writtenDepth (juce::AudioFormat& format, Depth input)
{
    const auto depths = format.getPossibleBitDepths();
    // Starts from the first depth offered, or 16 if there is none, and moves to any nearer one.
    // With 16 and 24 on offer, 32 gives 24, 8 gives 16, and 20, equally far from both, gives 24.
    int best = depths.isEmpty() ? 16 : depths.getFirst();
    for (int d : depths)
        if (std::abs (d - input.bits) < std::abs (best - input.bits)
            || (std::abs (d - input.bits) == std::abs (best - input.bits) && d > best))
            best = d;

    // Of the three writers only WAV stores 32 bits, and it stores them as float.
    const bool isFloat = best == 32 && dynamic_cast<juce::WavAudioFormat*> (&format) != nullptr;
    return { best, isFloat };
}

} // namespace zuzov::render
