#pragma once

#include <array>
#include <vector>

#include <juce_core/juce_core.h>

#include "zuzov/SettingsTable.h"

namespace zuzov::parity
{

/** From sample `at` on, the de-esser runs on these catalogue values and this listen setting. */
struct Change
{
    int at = 0;
    std::array<float, fxp::count> values {};
    juce::String listen { "off" };
};

/** One test vector to render: where its raw audio lies, where the results go, and how the settings move.

    Audio files are raw 32-bit floats in the machine's byte order, channels interleaved: the page-side test writes
    and reads them with typed arrays, so neither side needs an audio file library. */
struct ParityCase
{
    juce::String name;
    double rate = 48000.0;
    int channels = 2;
    juce::File input, output, reports;
    std::vector<Change> changes;
};

/** The cases of a job file ({"cases": [...]}); an error text instead when the file does not describe them. */
juce::String readJob (const juce::File& job, std::vector<ParityCase>& cases);

/** The samples of a raw float file, interleaved. */
std::vector<float> readRaw (const juce::File& file);

/** Writes interleaved samples as a raw float file; false when it cannot. */
bool writeRaw (const juce::File& file, const std::vector<float>& samples);

} // namespace zuzov::parity
