// One file: checks, then a streaming render (block by block, so hour-long recordings need no more memory than a
// block), written through OutputFile so nothing is left behind on failure.

#include "FileRenderer.h"

#include <optional>

#include "OutputFile.h"
#include "ry/shell/ShellProcessor.h"

namespace zuzov::render
{

namespace
{
// Leaves ok false and the report at its defaults, so a caller has only the name and the message to
// go by.
RenderOutcome failure (const juce::String& file, const juce::String& error)
{
    RenderOutcome o;
    o.failedFile = file;
    o.error = error;
    return o;
}

/** Why the input cannot be opened, or an empty string. */
juce::String inputProblem (const juce::File& input)
{
    if (input.isDirectory())
        return "is a folder, not an audio file";
    if (! input.existsAsFile())
        return "no such file";
    if (! input.hasReadAccess())
        return "cannot be read (permission denied)";
    return {};
}

/** Why the output cannot be written, or an empty string. */
juce::String outputProblem (const juce::File& output, bool force)
{
    if (writableFormatName (output).isEmpty())
        return "cannot write '" + output.getFileExtension() + "' files; use .wav, .aiff or .flac";
    if (output.isDirectory())
        return "is a folder";
    if (output.exists() && ! force)
        return "already exists (use --force to replace it, or --skip-existing to pass over it)";
    if (! output.getParentDirectory().isDirectory())
        return "its folder " + output.getParentDirectory().getFullPathName() + " does not exist";
    return {};
}

/** The refusal or problem that stops a job before anything is opened, if any. */
std::optional<RenderOutcome> check (const Job& job, bool force)
{
    // The first problem found wins: the planner's refusal, then the input, then the output. The
    // name handed to failure() follows the side at fault.
    if (job.refusal.isNotEmpty())
        return failure (job.inputName, job.refusal);
    if (const auto problem = inputProblem (job.input); problem.isNotEmpty())
        return failure (job.inputName, problem);
    if (const auto problem = outputProblem (job.output, force); problem.isNotEmpty())
        return failure (job.outputName, problem);
    return std::nullopt;
}

/** Opens a buffered reader (hosts' small blocks would otherwise cost a system call each); a problem, or empty. */
juce::String openReader (const juce::File& input, juce::AudioFormatManager& formats,
                         std::unique_ptr<juce::AudioFormatReader>& reader)
{
    auto stream = input.createInputStream();
    if (stream == nullptr)
        return "cannot be opened";
    // Ownership passes along the chain: the buffered stream deletes the file stream, and the
    // format manager takes the buffered one, even when no format recognises it.
    reader.reset (
        formats.createReaderFor (std::make_unique<juce::BufferedInputStream> (stream.release(), 1 << 16, true)));
    if (reader == nullptr)
        return "not a readable audio file (WAV, AIFF, FLAC or Ogg Vorbis)";
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return "has " + juce::String (reader->numChannels) + " channels; only mono and stereo files can be rendered";
    // Written as a negated range so that a rate that is not a number is refused too. describe()
    // divides by this rate.
    if (! (reader->sampleRate >= 1000.0 && reader->sampleRate <= 1000000.0))
        return "has an unusable sample rate (" + juce::String (reader->sampleRate) + " Hz)";
    return {};
}

/** Why an existing output is not a finished render of the input, or an empty string. Outputs only ever appear
    whole (they are renamed into place), so one of ours is complete; what this catches is a file put there some other
    way, cut short or of another recording: it must read as audio with the input's rate, channels and length (or
    more, with the look-ahead kept). */
juce::String incompleteOutput (const Job& job, const juce::AudioFormatReader& in, bool keepLatency,
                               juce::AudioFormatManager& formats)
{
    const std::unique_ptr<juce::AudioFormatReader> out (formats.createReaderFor (job.output));
    if (out == nullptr)
        return "exists but is not a readable audio file; left alone (use --force to replace it)";
    const bool lengthOk = keepLatency ? out->lengthInSamples >= in.lengthInSamples
                                      : out->lengthInSamples == in.lengthInSamples;
    if (out->sampleRate != in.sampleRate || out->numChannels != in.numChannels || ! lengthOk)
        return "exists but is not a complete render of " + job.inputName
               + " (its length, rate or channels differ); left alone (use --force to replace it)";
    return {};
}

// Fills in what is known before any processing; renderFile() adds latency, reduction, trace and
// elapsed time later. For example, 96000 samples at 48000 Hz give 2 seconds.
RenderReport describe (const juce::AudioFormatReader& reader, juce::AudioFormat& format, const juce::File& output)
{
    RenderReport report;
    report.sampleRate = reader.sampleRate;
    report.channels = (int) reader.numChannels;
    report.seconds = (double) reader.lengthInSamples / reader.sampleRate;
    // Ogg Vorbis decodes to float but calls itself 16-bit; only 32-bit data counts as float here.
    report.inputDepth = { (int) reader.bitsPerSample, reader.usesFloatingPointData && reader.bitsPerSample >= 32 };
    report.formatName = writableFormatName (output);
    report.outputDepth = writtenDepth (format, report.inputDepth);
    return report;
}

/** A writer into the temporary file, keeping the input's metadata when the format is the same. */
std::unique_ptr<juce::AudioFormatWriter> openWriter (OutputFile& out, juce::AudioFormat& format,
                                                     const juce::AudioFormatReader& reader, Depth depth)
{
    constexpr int flacLevel = 5; // the usual default; WAV and AIFF ignore it
    auto sink = out.stream();
    const auto metadata = format.getFormatName() == reader.getFormatName() ? reader.metadataValues
                                                                           : juce::StringPairArray();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (sink.get(), reader.sampleRate, reader.numChannels, depth.bits, metadata, flacLevel));
    // The writer owns the stream only once it has been created. When creation fails, sink still
    // holds the stream and deletes it.
    if (writer != nullptr)
        sink.release();
    return writer;
}

// The order matters: the layout is agreed first, and the parameters are set before prepareToPlay,
// so the processor prepares with the values it will render with. The notes from applySettings()
// are dropped here, because the batch has already told them once for all files.
bool prepareProcessor (ry::ShellProcessor& p, int channels, double rate, int block, const Settings& settings)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! p.setBusesLayout (layout))
        return false;

    applySettings (p, settings);
    p.setNonRealtime (true);
    // prepareToPlay does not record the rate and block size in the processor's base class, so they
    // are stored separately.
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
    applyListen (p, settings.listen);
    return true;
}

// Asks the engine for its report once, after the render, for runs without a tracer. A report
// without this property reads as 0.
double deepestReduction (ry::ShellProcessor& p)
{
    juce::DynamicObject::Ptr report (new juce::DynamicObject());
    p.engine->report (*report);
    return (double) report->getProperty ("reduction");
}

/** What stopped a render part-way, and whether it is the input's fault (else the output's). */
struct Fault
{
    // Empty when the render ran to its end.
    juce::String message;
    bool aboutInput = false;
};

/** Feeds the whole input and the flush through the processor and writes what comes out. */
class Streamer
{
public:
    Streamer (juce::AudioFormatReader& r, juce::AudioFormatWriter& w, ry::ShellProcessor& p, int block, Tracer* t)
        : reader (r), writer (w), processor (p), tracer (t), buffer ((int) r.numChannels, block)
    {
    }

    // For 1000 input samples, a latency of 100 and blocks of 512, 1100 samples are fed as 512, 512
    // and 76. The second block holds 488 input samples and 24 silent ones, the third only silence.
    // With a skip of 100, 412, 512 and 76 samples are written, 1000 in all. The block size must be
    // positive, as the loop advances by it.
    Fault run (juce::int64 skip, const std::function<void (double)>& progress, const std::atomic<bool>& cancel)
    {
        const juce::int64 total = reader.lengthInSamples;
        const juce::int64 fed = total + processor.getLatencySamples();
        juce::MidiBuffer midi;

        for (juce::int64 pos = 0; pos < fed; pos += buffer.getNumSamples())
        {
            if (cancel.load())
                return { "interrupted; this file was not written", true };

            const int n = (int) std::min<juce::int64> (buffer.getNumSamples(), fed - pos);
            // The buffer still holds the previous block's output. Clearing it supplies the silence
            // behind the last input sample.
            buffer.clear();
            // Past the end of the input the difference is negative and is held to 0, so nothing
            // more is read.
            const int fromInput = (int) juce::jlimit<juce::int64> (0, n, total - pos);
            if (fromInput > 0 && ! reader.read (&buffer, 0, fromInput, pos, true, true))
                return { "reading failed at sample " + juce::String (pos), true };

            // Refers to the buffer's own memory, so a short last block reaches the processor with
            // its true length and without a copy. Processing is in place: before the call the view
            // holds input, after it output.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
            if (tracer != nullptr)
                tracer->before (view, n, fromInput);
            processor.processBlock (view, midi);

            // The part of this block that still falls within the skip. A skip of 600 with blocks
            // of 512 drops the whole first block and 88 samples of the second.
            const int first = (int) juce::jlimit<juce::int64> (0, n, skip - pos);
            if (tracer != nullptr)
                tracer->after (view, n, first);
            if (first < n && ! writer.writeFromAudioSampleBuffer (view, first, n - first))
                return { "writing failed", false };

            // An input of no samples with no latency never enters the loop, so fed is not zero
            // here.
            progress ((double) (pos + n) / (double) fed);
        }
        return {};
    }

private:
    // Borrowed from renderFile(), which keeps them alive for the whole run. The tracer is null
    // when no trace was asked for.
    juce::AudioFormatReader& reader;
    juce::AudioFormatWriter& writer;
    ry::ShellProcessor& processor;
    Tracer* tracer;
    juce::AudioBuffer<float> buffer;
};
} // namespace

RenderOutcome renderFile (const Job& job, const RenderSettings& settings, juce::AudioFormatManager& formats,
                          const std::function<void (double)>& progress, const std::atomic<bool>& cancel)
{
    if (settings.skipExisting && job.refusal.isEmpty() && inputProblem (job.input).isEmpty()
        && job.output.existsAsFile())
    {
        std::unique_ptr<juce::AudioFormatReader> in;
        if (const auto problem = openReader (job.input, formats, in); problem.isNotEmpty())
            return failure (job.inputName, problem);
        if (const auto problem = incompleteOutput (job, *in, settings.keepLatency, formats); problem.isNotEmpty())
            return failure (job.outputName, problem);
        RenderOutcome passed;
        passed.ok = true;
        passed.skipped = true;
        return passed;
    }
    if (auto refused = check (job, settings.force); refused.has_value())
        return std::move (*refused);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (const auto problem = openReader (job.input, formats, reader); problem.isNotEmpty())
        return failure (job.inputName, problem);

    auto format = writableFormatFor (job.output);
    auto report = describe (*reader, *format, job.output);

    const auto owned = makeProcessor();
    auto& processor = *owned;
    if (! prepareProcessor (processor, report.channels, report.sampleRate, settings.block, settings.parameters))
        return failure (job.inputName, "the processor refused a " + juce::String (report.channels) + "-channel layout");
    report.latency = processor.getLatencySamples();

    auto out = std::make_unique<OutputFile> (job.output);
    juce::String error;
    if (! out->open (error))
        return failure (job.outputName, error);
    auto writer = openWriter (*out, *format, *reader, report.outputDepth);
    if (writer == nullptr)
        return failure (job.outputName,
                        "cannot be written as " + report.outputDepth.describe() + " " + report.formatName);

    std::optional<Tracer> tracer;
    if (settings.trace)
        tracer.emplace (processor, settings.parameters, report.channels, report.latency);
    const auto fault = Streamer (*reader, *writer, processor, settings.block, tracer ? &*tracer : nullptr)
                           .run (settings.keepLatency ? 0 : report.latency, progress, cancel);
    writer.reset(); // finishes the file
    if (fault.message.isNotEmpty())
        return failure (fault.aboutInput ? job.inputName : job.outputName, fault.message);

    if (tracer.has_value())
    {
        // The tracer has taken the engine's reports all along, so the deepest cut is the deepest of them.
        report.trace = tracer->finish();
        report.reductionDb = report.trace->deepestCutDb();
    }
    else
        report.reductionDb = deepestReduction (processor);
    report.elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    RenderOutcome done;
    done.ok = true;
    done.report = report;
    done.output = std::move (out);
    return done;
}

void commitOutput (const Job& job, RenderOutcome& outcome, bool force)
{
    if (! outcome.ok || outcome.output == nullptr)
        return;
    juce::String error;
    const bool moved = outcome.output->commit (force, error);
    outcome.output.reset();
    if (! moved)
    {
        outcome.ok = false;
        outcome.failedFile = job.outputName;
        outcome.error = error;
    }
}

} // namespace zuzov::render
