#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

namespace zuzov::render
{

/** "WAV", "AIFF" or "FLAC" for a file whose extension one of those formats writes; empty otherwise. */
juce::String writableFormatName (const juce::File& file);

/** A new writer format for the file's extension (see writableFormatName), or null. */
std::unique_ptr<juce::AudioFormat> writableFormatFor (const juce::File& file);

/** A sample format: bit depth and whether the samples are floating point. */
struct Depth
{
    int bits = 16;
    bool isFloat = false;

    juce::String describe() const; // "24-bit", "32-bit float"
    bool operator== (const Depth& other) const { return bits == other.bits && isFloat == other.isFloat; }
};

/** The depth the format will write for an input of the given depth: the same when it can, else the nearest depth
    it offers (the deeper one on a tie). Our WAV writer stores 32 bits as float; AIFF stops at 24, FLAC at 16..24. */
Depth writtenDepth (juce::AudioFormat& format, Depth input);

} // namespace zuzov::render
