#pragma once

#include "FileRenderer.h"

namespace zuzov::render
{

/** The one line printed for a finished file, e.g.
    "talk.wav -> out/talk.wav: 12.50 s, 48000 Hz stereo 24-bit, latency 96 samples (2.00 ms, trimmed),
    deepest reduction 7.9 dB, 310x real time" (on one line), followed by a note when the bit depth had to change. */
juce::String summaryLine (const Job& job, const RenderReport& report, const RenderSettings& settings);

} // namespace zuzov::render
