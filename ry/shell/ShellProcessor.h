#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ry/shell/Config.h"

namespace ry
{

/** The audio processor a host or the standalone wrapper talks to. It knows nothing of de-essing: the description
    (describePlugin) supplies the parameters, the kind of plug-in and the engine, and the shell runs the engine
    around host blocks, saves the state and answers the host's questions.

    Threads: processBlock on the audio thread (no lock, no allocation in the steady state); the timer, the editor
    and the engine's message-thread calls on the message thread; the state functions on any thread. The members the
    editor reads are public; between the threads they are atomics, except uiText, which lives under uiLock. */
class ShellProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    ShellProcessor();

    /** A processor of another description than this plug-in's own, e.g. the offline renderer's, which hosts the
        full engine with every setting as a parameter where the plug-in shows the Lite's few. */
    explicit ShellProcessor (Config description);
    ~ShellProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout (const Config& cfg);

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** The host's own bypass (the LV2 enabled port switched off, a bypassed graph node): the block is processed as
        with our Bypass on, so the engine fades to the latency-aligned dry signal, while our Bypass keeps its value. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Every 50 ms: the engine's idle call, and a changed engine latency reported to the host. */
    void timerCallback() override;

    Config cfg;
    juce::AudioProcessorValueTreeState state;
    std::unique_ptr<Engine> engine;
    std::atomic<float> outPeak { 0.0f }; // output peak hold; the editor takes it with an exchange against 0
    std::atomic<float> outRms { 0.0f };
    std::atomic<float> hostBpm { 120.0f };
    std::atomic<bool> hostPlaying { false };
    std::atomic<bool> hostHasPpq { false };
    std::atomic<double> hostPpq { 0.0 };
    std::atomic<int> restoreCount { 0 };  // raised after every restore, so the editor re-sends the face's text
    std::atomic<double> winScale { 0.0 }; // editor width / design width; 0 = never set
    std::vector<std::atomic<float>*> paramRefs;
    std::vector<float> paramValues;
    juce::AudioParameterBool* bypassParam = nullptr;
    int bypassIndex = -1;
    juce::CriticalSection uiLock;
    juce::String uiText; // the face's own saved text, under uiLock

    static constexpr int maxUiText = 8000;

private:
    static BusesProperties busesFor (const Config& cfg);
    void settleParameters (juce::ValueTree& restored);
    void snapshot (float* into) const;
    std::vector<float> freshSnapshot() const;
    HostInfo readHostInfo();
    void publish (const HostInfo& info);
    void copyDry (juce::AudioBuffer<float>& buffer, int channels, int numSamples);
    void mixAndMeter (juce::AudioBuffer<float>& buffer, int channels, int numSamples);
    void runMidi (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> sideBuffer;
    juce::AudioBuffer<float> dryDelay;
    int dryDelayPos = 0;
    float bypassMix = 0.0f;
    float bypassStep = 0.001f;
    bool hostBypassed = false;            // audio thread: the block runs for processBlockBypassed
    std::atomic<bool> prepared { false }; // written by prepareToPlay, read by processBlock and the timer

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellProcessor)
};

} // namespace ry
