#include "ry/shell/ShellProcessor.h"

#include "ry/shell/ParamConversions.h"
#include "ry/shell/ShellEditor.h"

namespace ry
{

namespace
{
std::unique_ptr<juce::RangedAudioParameter> hostParameter (const ParamSpec& spec)
{
    const juce::ParameterID id { spec.id, 1 };

    if (spec.kind == ParamSpec::toggle)
        return std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.def > 0.5f);

    if (spec.kind == ParamSpec::choice)
    {
        juce::StringArray labels;
        for (const auto& c : spec.choices)
            labels.add (c);
        // For a choice the default is an index into the labels: 2.0 selects the third one.
        return std::make_unique<juce::AudioParameterChoice> (id, spec.name, labels, (int) spec.def);
    }

    // The text-to-value function holds its own copy of the spec, because the parameter keeps
    // calling it after this reference has gone.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (spec.unit)
                          .withStringFromValueFunction ([] (float v, int) { return paramText (v); })
                          .withValueFromStringFunction ([spec] (const juce::String& t)
                                                        { return paramFromText (spec, t); });
    return std::make_unique<juce::AudioParameterFloat> (id, spec.name, paramRange (spec), spec.def, attributes);
}

// Gives -1 when no spec has the id; the audio code tests for that before it uses the bypass index.
int indexOf (const std::vector<ParamSpec>& params, const std::string& id)
{
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].id == id)
            return (int) i;
    return -1;
}
} // namespace

juce::AudioProcessor::BusesProperties ShellProcessor::busesFor (const Config& cfg)
{
    const auto stereo = juce::AudioChannelSet::stereo();

    if (cfg.midiEffect)
        return {};
    if (cfg.instrument)
        return BusesProperties().withOutput ("Output", stereo, true);

    auto buses = BusesProperties().withInput ("Input", stereo, true).withOutput ("Output", stereo, true);
    // Off by default: until the host enables it the bus has no channels, and processBlock hands
    // the engine null sidechain pointers.
    if (cfg.sidechain)
        buses = buses.withInput ("Sidechain", stereo, false);
    return buses;
}

ShellProcessor::ShellProcessor() : ShellProcessor (describePlugin()) {}

// The buses are read from the description before it is moved into cfg, and cfg is declared before
// state because layout reads it.
ShellProcessor::ShellProcessor (Config description)
    : juce::AudioProcessor (busesFor (description)),
      cfg (std::move (description)),
      state (*this, nullptr, "RYPLUGIN", layout (cfg))
{
    // Entry i belongs to cfg.params[i]; snapshot and settleParameters rely on that.
    for (const auto& spec : cfg.params)
        paramRefs.push_back (state.getRawParameterValue (spec.id));

    // Sized once here, so that snapshot can fill it on the audio thread without allocating.
    paramValues.assign (cfg.params.size(), 0.0f);
    bypassParam = dynamic_cast<juce::AudioParameterBool*> (state.getParameter (cfg.bypassId));
    bypassIndex = indexOf (cfg.params, cfg.bypassId);
    engine = cfg.makeEngine();
    startTimer (50);
}

ShellProcessor::~ShellProcessor()
{
    // The Timer base would stop itself only after the members were destroyed, and the callback
    // uses the engine.
    stopTimer();
}

juce::AudioProcessorValueTreeState::ParameterLayout ShellProcessor::layout (const Config& cfg)
{
    juce::AudioProcessorValueTreeState::ParameterLayout params;
    for (const auto& spec : cfg.params)
        params.add (hostParameter (spec));
    return params;
}

const juce::String ShellProcessor::getName() const
{
    return juce::String (cfg.name);
}

bool ShellProcessor::acceptsMidi() const
{
    return cfg.midiEffect || cfg.instrument || cfg.wantsMidi;
}
bool ShellProcessor::producesMidi() const
{
    return cfg.midiEffect;
}
bool ShellProcessor::isMidiEffect() const
{
    return cfg.midiEffect;
}
// JUCE's LV2 wrapper writes the bypass parameter from the host's enabled port before every block, which would wipe
// out our own Bypass (the face's power switch, the host's control for it). Under LV2 the wrapper is given no bypass
// parameter: it then calls processBlockBypassed while the host has the plug-in switched off, and our Bypass stays an
// ordinary parameter. Every other format keeps it as the host's bypass.
juce::AudioProcessorParameter* ShellProcessor::getBypassParameter() const
{
    return wrapperType == wrapperType_LV2 ? nullptr : bypassParam;
}
bool ShellProcessor::hasEditor() const
{
    return true;
}

juce::AudioProcessorEditor* ShellProcessor::createEditor()
{
    return new ShellEditor (*this);
}

int ShellProcessor::getNumPrograms()
{
    return 1;
}
int ShellProcessor::getCurrentProgram()
{
    return 0;
}
void ShellProcessor::setCurrentProgram (int) {}
// Message thread. The frameworks list the one program to hosts (VST3: a "Factory Presets" program list), which show
// it by this name. It stands for the workspace as it is and is saved nowhere: the factory presets live in the
// formats' own files.
const juce::String ShellProcessor::getProgramName (int index)
{
    return index == 0 ? "Default" : juce::String();
}
void ShellProcessor::changeProgramName (int, const juce::String&) {}

bool ShellProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto monoOrStereo = [&] (const juce::AudioChannelSet& s) { return s == mono || s == stereo; };

    if (cfg.midiEffect)
        return out.size() == 0 && in.size() == 0;
    if (cfg.instrument)
        return monoOrStereo (out) && in.size() == 0;

    if (! monoOrStereo (out))
        return false;
    // Mono to mono, stereo to stereo and mono to stereo pass; stereo to mono is refused. For mono
    // to stereo, processBlock copies the left channel to the right.
    if (! (in == out || (in == mono && out == stereo)))
        return false;
    if (layouts.inputBuses.size() > 1)
    {
        const auto side = layouts.getChannelSet (true, 1);
        // A size of 0 is a sidechain the host has left disabled.
        return side.size() == 0 || monoOrStereo (side);
    }
    return true;
}

} // namespace ry
