/*
 * Moves test audio between memory and files through JUCE's format classes, makes voice material
 * and computes file digests. Samples travel as one float vector per channel: voiceChannels returns
 * that shape, writeAudio takes it and readAudio hands it back inside an Audio. Writing picks the
 * format from the extension, while reading asks the basic formats JUCE registers. No state is kept
 * between calls.
 */
#include "AudioFiles.h"

#include "DemoVoice.h"

namespace rendertest
{

namespace
{
std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    const auto ext = file.getFileExtension().toLowerCase();
    if (ext == ".aiff" || ext == ".aif")
        return std::make_unique<juce::AiffAudioFormat>();
    if (ext == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();
    if (ext == ".ogg")
        return std::make_unique<juce::OggVorbisAudioFormat>();
    // Any other extension falls back to WAV.
    return std::make_unique<juce::WavAudioFormat>();
}
} // namespace

void writeAudio (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate, int bits)
{
    // A JUCE file output stream appends to an existing file, so the old one has to go first.
    file.deleteFile();
    auto format = formatFor (file);
    auto stream = file.createOutputStream();
    // Qualities are given as an index into the format's own list. The last entry is chosen, or 0
    // for a format that offers none.
    const int quality = format->getQualityOptions().isEmpty() ? 0 : format->getQualityOptions().size() - 1;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bits, {}, quality));
    jassert (writer != nullptr);
    // A successfully created writer owns the stream and deletes it, so the unique_ptr must let go
    // or it would be deleted twice.
    stream.release();

    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    // The first channel sets the length, so there must be at least one channel and the others must
    // be no shorter.
    writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size());
}

Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio audio;
    if (reader == nullptr)
        return audio;

    audio.rate = reader->sampleRate;
    audio.bits = (int) reader->bitsPerSample;
    audio.isFloat = reader->usesFloatingPointData;
    audio.format = reader->getFormatName();
    // The whole file is held in one buffer, whose size is an int count of samples per channel.
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        audio.channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    return audio;
}

std::string fileDigest (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    std::uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < bytes.getSize(); ++i)
        h = (h ^ (std::uint8_t) bytes[i]) * 1099511628211ull;
    // Hex conversion drops leading zeros; the padding keeps digests at 16 digits.
    return juce::String::toHexString ((juce::int64) h).paddedLeft ('0', 16).toStdString();
}

std::vector<std::vector<float>> voiceChannels (double seconds, double rate, int channels)
{
    const auto voice = zuzov::demo::makeVoice (seconds, rate);
    std::vector<std::vector<float>> out;
    for (int c = 0; c < channels; ++c)
    {
        out.push_back (voice.samples);
        // Channel 0 keeps full gain, channel 1 gets 0.75 and channel 2 gets 0.5, so channels can
        // be told apart by level.
        for (auto& x : out.back())
            x *= 1.0f - 0.25f * (float) c;
    }
    return out;
}

} // namespace rendertest
