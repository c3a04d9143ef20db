// Feeds arbitrary bytes to setStateInformation: nothing may crash, and whatever is accepted must leave every
// parameter in range, the face's text within its limit, and a state that saves and restores to the same values.
// (Unknown elements of a garbled document need not come back byte for byte: the framework's XML writer and its
// lenient reader do not always agree on them.)

#include <cstdint>
#include <tuple>
#include <vector>

#include "ry/shell/ShellProcessor.h"

namespace
{
// Both live until the process ends and are never destroyed: the framework's own shutdown list is a static that may
// already be gone when a static initialiser of ours would run its destructor.
ry::ShellProcessor& processor()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* p = new ry::ShellProcessor();
    juce::ignoreUnused (juce);
    return *p;
}

/** What a restore must bring back: the parameter values, the face's text and the window scale. */
std::tuple<std::vector<float>, juce::String, double> snapshot (ry::ShellProcessor& p)
{
    std::vector<float> values;
    for (auto* ref : p.paramRefs)
        values.push_back (ref->load());
    const juce::ScopedLock lock (p.uiLock);
    return { values, p.uiText, p.winScale.load() };
}

void check (bool ok)
{
    if (! ok)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) std::min<size_t> (size, 1 << 20));

    for (size_t i = 0; i < p.cfg.params.size(); ++i)
    {
        const auto& spec = p.cfg.params[i];
        const float v = p.paramRefs[i]->load();
        check (v >= spec.min && v <= spec.max);
    }
    {
        const juce::ScopedLock lock (p.uiLock);
        check (p.uiText.length() <= ry::ShellProcessor::maxUiText);
    }

    const auto values = snapshot (p);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const int before = p.restoreCount.load();
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    check (p.restoreCount.load() == before + 1);
    check (snapshot (p) == values);
    return 0;
}
