// Feeds arbitrary bytes to setStateInformation: nothing may crash, and whatever is accepted must leave every
// parameter in range, the face's text within its limit, and a state that saves and restores to itself.

#include <cstdint>

#include "ry/shell/ShellProcessor.h"

namespace
{
ry::ShellProcessor& processor()
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static ry::ShellProcessor p;
    return p;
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

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const int before = p.restoreCount.load();
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    check (p.restoreCount.load() == before + 1);

    juce::MemoryBlock again;
    p.getStateInformation (again);
    check (again == saved);
    return 0;
}
