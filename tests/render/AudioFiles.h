#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

namespace rendertest
{

/** An audio file's contents and format, as JUCE reads it. */
struct Audio
{
    double rate = 48000.0;
    int bits = 16;
    bool isFloat = false;
    juce::String format; // "WAV file", "FLAC file", ...
    std::vector<std::vector<float>> channels;

    size_t length() const { return channels.empty() ? 0 : channels[0].size(); }
};

/** Writes the channels as the format named by the file's extension (.wav, .aiff, .flac, .ogg) at the given depth. */
void writeAudio (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate, int bits);

/** Reads a whole file; an empty Audio (no channels) when it cannot be read. */
Audio readAudio (const juce::File& file);

/** A digest of a file's bytes (64-bit FNV-1a, in hex): equal digests, equal files. */
std::string fileDigest (const juce::File& file);

/** Short test material: a demo voice of the given length, copied to each channel with a falling gain. */
std::vector<std::vector<float>> voiceChannels (double seconds, double rate, int channels);

} // namespace rendertest
