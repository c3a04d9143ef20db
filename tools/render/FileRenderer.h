#pragma once

#include <atomic>
#include <functional>

#include <juce_audio_formats/juce_audio_formats.h>

#include "HostParameters.h"
#include "Jobs.h"
#include "OutputFile.h"
#include "OutputFormat.h"
#include "Trace.h"

namespace zuzov::render
{

/** How every file of a run is rendered. */
struct RenderSettings
{
    Settings parameters;
    int block = 512;
    bool keepLatency = false;
    bool force = false;
    bool skipExisting = false; // an output already there, complete, is passed over rather than refused
    bool trace = false;        // record what the de-esser did over time, for a report
};

/** What one finished render measured, for its summary line. */
struct RenderReport
{
    double seconds = 0.0; // input duration
    double sampleRate = 0.0;
    int channels = 0;
    int latency = 0;          // samples
    double reductionDb = 0.0; // deepest reduction the de-esser applied
    double elapsed = 0.0;     // wall-clock seconds for reading, processing and writing
    Depth inputDepth, outputDepth;
    juce::String formatName;    // of the output
    std::optional<Trace> trace; // when asked for
};

struct RenderOutcome
{
    bool ok = false;
    bool skipped = false;    // ok, and not rendered: its output was already complete (--skip-existing)
    juce::String failedFile; // the file the error is about, as the user named it
    juce::String error;      // one line, without the file name
    RenderReport report;
    std::unique_ptr<OutputFile> output; // a finished render's file, still to be put in place by commitOutput
};

/** Renders one job through a fresh processor (makeProcessor), as a host renders offline: bus layout matching the file,
    parameters set, prepareToPlay at the file's rate, processBlock in blocks of `block` samples (the last one
    shorter), then as many silent samples as the latency so the tail comes out. Unless keepLatency, the first
    `latency` output samples are dropped, so the output lines up with the input and has its length.

    `progress` is called with 0..1 as the render goes; `cancel` is polled once per block. Renders of different jobs
    may run on different threads at once: they share nothing but `cancel`. A successful outcome holds the written
    output, which commitOutput then puts in place. */
RenderOutcome renderFile (const Job& job, const RenderSettings& settings, juce::AudioFormatManager& formats,
                          const std::function<void (double)>& progress, const std::atomic<bool>& cancel);

/** Makes a successful render's output durable and moves it onto its target; if that fails, the outcome becomes the
    failure. Apart from the render, so that the batch thread can wait for the disk while the workers go on. */
void commitOutput (const Job& job, RenderOutcome& outcome, bool force);

} // namespace zuzov::render
