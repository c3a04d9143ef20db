#pragma once

#include <memory>
#include <vector>

#include "ry/shell/Engine.h"
#include "ry/shell/Lite.h"

namespace ry
{

/** Stands in front of a full engine: every call builds the full value vector from fixed base values and the reduced
    values (Lite::link), then forwards. process and idle each have a work vector of their own, so no vector is shared
    between threads and neither allocates. */
class LiteEngine : public Engine
{
public:
    LiteEngine (std::vector<float> base, std::vector<Lite::Link> links, std::unique_ptr<Engine> inner);
    ~LiteEngine() override;

    void prepare (double sampleRate, int maxBlockSize, int numOutputChannels) override;
    void process (juce::AudioBuffer<float>& buffer, const float* values, const HostInfo& host) override;
    double tailSeconds (const float* values) const override;
    int latencySamples() const override;
    int latencyHint (const float* values) override;
    void idle (const float* values) override;
    void report (juce::DynamicObject& object) override;
    void setSidechain (const float* left, const float* right) override;
    void message (const juce::var& msg) override;
    juce::String saveState() override;
    void restoreState (const juce::String& text) override;

private:
    void fill (const float* reduced, float* full) const;
    std::vector<float> filled (const float* reduced) const;

    std::vector<float> base;
    std::vector<Lite::Link> links;
    std::unique_ptr<Engine> inner;
    std::vector<float> work;
    std::vector<float> idleWork;
};

} // namespace ry
