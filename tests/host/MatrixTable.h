#pragma once

#include <map>

#include <juce_core/juce_core.h>

/** The compact pass/fail table of the host matrix, format x sample rate x block, printed once all cells have run. */
class MatrixTable
{
public:
    enum Result { passed, failed, notRun };

    void add (const juce::String& format, double sampleRate, const juce::String& block, Result result);
    void print() const;

private:
    juce::StringArray formats;
    juce::Array<double> rates;
    juce::StringArray blocks;
    std::map<juce::String, Result> cells;

    static juce::String key (const juce::String& format, double sampleRate, const juce::String& block);
};
