// zuzov-demo-voice: writes the synthetic demo voice as a mono 24-bit WAV file, for listening and for the renderer.

#include <cmath>
#include <iostream>

#include <juce_audio_formats/juce_audio_formats.h>

#include "DemoVoice.h"

namespace
{
constexpr const char* usage =
    "usage: zuzov-demo-voice [--seconds S] [--rate R] OUTPUT.wav\n"
    "Writes a synthetic voice (vowels and sibilant bursts) as a mono 24-bit WAV file, replacing OUTPUT.\n"
    "  --seconds S   length, 1 to 3600 seconds (default 6)\n"
    "  --rate R      sample rate, 22050 to 192000 Hz (default 48000)\n";

// What the command line asks for. An option that is not given keeps its default, and a non-empty
// `error` means the other fields must not be used.
struct Request
{
    double seconds = 6.0;
    double rate = 48000.0;
    juce::String output;
    juce::String error;
    bool help = false;
};

// Leaves `into` as it was on failure, so a rejected value cannot replace a default.
bool readNumber (const juce::String& text, double low, double high, double& into)
{
    const auto s = text.trim();
    // The conversion stops quietly at text it cannot read, so "12abc" would pass as 12 without
    // this check on the characters.
    if (s.isEmpty() || ! s.containsOnly ("0123456789.+-eE"))
        return false;
    const double v = s.getDoubleValue();
    if (! std::isfinite (v) || v < low || v > high)
        return false;
    into = v;
    return true;
}

Request parse (const juce::StringArray& args)
{
    Request r;
    // Stops at the first error, so that is the one reported.
    for (int i = 0; i < args.size() && r.error.isEmpty(); ++i)
    {
        const auto& a = args[i];
        if (a == "--help" || a == "-h")
            r.help = true;
        else if (a == "--seconds" || a == "--rate")
        {
            const bool seconds = a == "--seconds";
            // The bound is tested before the index moves, so an option at the very end fails
            // without reading past the list. Moving the index also consumes the value, which keeps
            // it from being taken as OUTPUT.
            if (i + 1 >= args.size()
                || ! readNumber (args[++i], seconds ? 1.0 : 22050.0, seconds ? 3600.0 : 192000.0,
                                 seconds ? r.seconds : r.rate))
                r.error = a + " needs a number in its range";
        }
        else if (a.startsWith ("-"))
            r.error = "unknown option '" + a + "'";
        else if (r.output.isNotEmpty())
            r.error = "only one OUTPUT file";
        else
            r.output = a;
    }
    if (r.error.isEmpty() && ! r.help && r.output.isEmpty())
        r.error = "missing OUTPUT.wav";
    if (r.error.isEmpty() && ! r.help && ! r.output.endsWithIgnoreCase (".wav"))
        r.error = "OUTPUT must end in .wav";
    return r;
}

bool write (const zuzov::demo::Voice& voice, const juce::File& file, juce::String& error)
{
    // An output stream on an existing file starts at its end, so the old contents would otherwise
    // remain in front of the new WAV data.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        error = "cannot create the file";
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), voice.sampleRate, 1, 24, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write WAV at this rate";
        return false;
    }
    // A created writer owns the stream and deletes it, so our pointer must let go. This comes
    // after the null check because on failure the stream is still ours to free.
    stream.release();

    const float* channels[] = { voice.samples.data() };
    // The sample count fits an int: the longest request, 3600 s at 192000 Hz, is 691200000
    // samples.
    if (writer->writeFromFloatArrays (channels, 1, (int) voice.samples.size()))
        return true;
    error = "write failed";
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto request = parse (args);
    // Help is looked at before errors, so `--help` with an unknown option still prints the usage
    // and exits with 0.
    if (request.help)
    {
        std::cout << usage;
        return 0;
    }
    if (request.error.isNotEmpty())
    {
        std::cerr << "zuzov-demo-voice: " << request.error << " (see --help)\n";
        // Exit code 2 is for a bad command line, 1 for a file that could not be written.
        return 2;
    }

    const auto voice = zuzov::demo::makeVoice (request.seconds, request.rate);
    // A relative OUTPUT is resolved against the working directory, and an absolute path is taken
    // as it is.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (request.output);
    juce::String error;
    if (! write (voice, file, error))
    {
        std::cerr << "zuzov-demo-voice: " << request.output << ": " << error << "\n";
        return 1;
    }

    // Counts whole bursts as planned: the default 6 seconds hold 10, the shortest length of 1
    // second holds 1.
    int bursts = 0;
    for (const auto& s : voice.segments)
        bursts += s.kind == zuzov::demo::Segment::sibilant ? 1 : 0;
    std::cout << request.output << ": " << juce::String (request.seconds, 2) << " s, " << (int) request.rate
              << " Hz, mono, 24-bit, " << bursts << " sibilant bursts\n";
    return 0;
}
